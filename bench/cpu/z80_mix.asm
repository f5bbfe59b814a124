; CPU-bound Z80 mix for the interpreter benchmark: a block move by LDIR,
; an IX-indexed byte sum counted by DJNZ, a 16-bit SBC loop, a JR loop with
; BIT tests, the alternate registers and calls, repeated (count) times. Every
; branch outcome is fixed by the loop counts, so one round executes exactly
; 557 instructions (each LDIR iteration counted as one) and the whole run
; 557 * count + 5 (the final HALT not counted).

        org 0x100
        jp main
count:  dw 1                    ; 0x0103: rounds, set by the benchmark
done:   halt                    ; 0x0105

main:   ld sp, 0xF000
        ld hl, (count)
        ld (left), hl

outer:  ; block move of 64 bytes: 3 + 64
        ld hl, src
        ld de, dst
        ld bc, 64
        ldir

        ; IX-indexed sum of 32 byte pairs: 4 + 32 * 8 + 1
        ld ix, dst
        ld hl, 0
        ld d, 0
        ld b, 32
xloop:  ld a, (ix+0)
        add a, (ix+1)
        ld e, a
        add hl, de
        inc ix
        ld (ix+31), a
        inc ix
        djnz xloop
        ld (sum), hl

        ; 16-bit subtractions: 3 + 24 * 3
        ld hl, 60000
        ld de, 1234
        ld b, 24
sbloop: or a
        sbc hl, de
        djnz sbloop

        ; JR loop over the bits of C: 2 + 16 * 4 + 8 (the odd counts)
        ld c, 16
        xor a
jloop:  bit 0, c
        jr z, jskip
        inc a
jskip:  dec c
        jr nz, jloop

        ; alternate set and calls through IY: 2 + 8 * (3 + 6)
        ld iy, acc
        ld b, 8
kloop:  exx
        call work
        exx
        djnz kloop

        ; 16-bit round counter: 6
        ld hl, (left)
        dec hl
        ld (left), hl
        ld a, h
        or l
        jp nz, outer
        jp done

work:   ex af, af'
        inc (iy+0)
        ld a, (iy+0)
        ex af, af'
        ret

left:   dw 0
sum:    dw 0
acc:    dw 0
src:    db 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF
        db 0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78, 0x89, 0x9A, 0xAB, 0xBC, 0xCD, 0xDE, 0xEF, 0xF0
        db 0x02, 0x13, 0x24, 0x35, 0x46, 0x57, 0x68, 0x79, 0x8A, 0x9B, 0xAC, 0xBD, 0xCE, 0xDF, 0xE0, 0xF1
        db 0x03, 0x14, 0x25, 0x36, 0x47, 0x58, 0x69, 0x7A, 0x8B, 0x9C, 0xAD, 0xBE, 0xCF, 0xD0, 0xE1, 0xF2
dst:    ds 96
