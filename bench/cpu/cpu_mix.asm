; CPU-bound mix for the interpreter benchmark: a block move, a 16-bit sum,
; subroutine calls with stack traffic and a shift-and-add multiply, repeated
; (count) times. Every branch outcome is fixed by the loop counts, so one
; round executes exactly 989 instructions and the whole run 989 * count + 5
; (the final HLT not counted).

        org 0x100
        jp main
count:  dw 1                    ; 0x0103: rounds, set by the benchmark
done:   halt                    ; 0x0105

main:   ld sp, 0xF000
        ld hl, (count)
        ld (left), hl

outer:  ; block move of 64 bytes: 3 + 64 * 6
        ld hl, src
        ld de, dst
        ld c, 64
cloop:  ld a, (hl)
        ld (de), a
        inc hl
        inc de
        dec c
        jp nz, cloop

        ; 16-bit sum of the 32 words at dst: 3 + 32 * 9 + 1
        ld hl, 0
        ld de, dst
        ld a, 32
sloop:  ex de, hl
        ld c, (hl)
        inc hl
        ld b, (hl)
        inc hl
        ex de, hl
        add hl, bc
        dec a
        jp nz, sloop
        ld (sum), hl

        ; 16 calls: 1 + 16 * 11
        ld b, 16
kloop:  call work
        dec b
        jp nz, kloop

        ; multiply by 0A5A5h (8 one bits): 3 + 2 + 16 * 7 + 8 + 1 + 1
        ld bc, 1234
        ld de, 0xA5A5
        call mul16
        ld (product), hl

        ; 16-bit round counter: 6
        ld hl, (left)
        dec hl
        ld (left), hl
        ld a, h
        or l
        jp nz, outer
        jp done

work:   push bc
        push hl
        ld hl, (acc)
        inc hl
        ld (acc), hl
        pop hl
        pop bc
        ret

mul16:  ld hl, 0
        ld a, 16
mloop:  add hl, hl
        ex de, hl
        add hl, hl
        ex de, hl
        jp nc, mskip
        add hl, bc
mskip:  dec a
        jp nz, mloop
        ret

left:   dw 0
sum:    dw 0
acc:    dw 0
product: dw 0
src:    db 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF
        db 0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78, 0x89, 0x9A, 0xAB, 0xBC, 0xCD, 0xDE, 0xEF, 0xF0
        db 0x02, 0x13, 0x24, 0x35, 0x46, 0x57, 0x68, 0x79, 0x8A, 0x9B, 0xAC, 0xBD, 0xCE, 0xDF, 0xE0, 0xF1
        db 0x03, 0x14, 0x25, 0x36, 0x47, 0x58, 0x69, 0x7A, 0x8B, 0x9C, 0xAD, 0xBE, 0xCF, 0xD0, 0xE1, 0xF2
dst:    ds 64
