; Small 8080 routines whose results the test checks in memory: 16-bit
; multiply, packed BCD addition with DAA, bubble sort, CRC-16, Fibonacci
; numbers, a routine copied to the RST 1 vector, and stack exchanges.
; Only 8080 instructions are used (written in Z80 mnemonics).

RESULT: equ 0x2000              ; scalar results
SORTBUF: equ 0x2100              ; the sorted copy of unsorted
FIBTAB: equ 0x2200              ; 24 words fib(0) .. fib(23)

        org 0x100
        jp main
done:   halt                    ; 0x0103: every run ends here

main:   ld sp, 0x8000
        ; 1234 * 5678 mod 65536
        ld bc, 1234
        ld de, 5678
        call mul16
        ld (RESULT+0), hl

        ; 12345678 + 87654321, then + 00000001 (little-endian packed BCD)
        ld hl, bcd1
        ld de, RESULT+2
        ld b, 4
        call copy
        ld hl, RESULT+2
        ld de, bcd2
        ld b, 4
        call bcdadd
        ld hl, RESULT+2
        ld de, RESULT+6
        ld b, 4
        call copy
        ld hl, RESULT+6
        ld de, bcd3
        ld b, 4
        call bcdadd
        ld a, 0
        rla                     ; the carry out of the last byte
        ld (RESULT+10), a

        ; a routine copied to 0x0008 and called through RST 1 twice
        ld hl, rst1code
        ld de, 0x0008
        ld b, rst1end - rst1code
        call copy
        ld a, 5
        rst 0x08
        rst 0x08
        ld (RESULT+11), a

        ; CRC-16 of "123456789" (polynomial 1021h, start FFFFh)
        ld hl, crctext
        ld b, 9
        call crc16
        ex de, hl
        ld (RESULT+12), hl

        ; XTHL: swap HL with the top of the stack
        ld hl, 0x1234
        push hl
        ld hl, 0x5678
        ex (sp), hl
        pop de
        ld (RESULT+14), hl
        ex de, hl
        ld (RESULT+16), hl

        ; sign of three values through conditional calls and returns
        ld a, 0x80
        call sign
        ld (RESULT+18), a
        ld a, 0
        call sign
        ld (RESULT+19), a
        ld a, 0x7F
        call sign
        ld (RESULT+20), a

        ; bubble sort of a copy of unsorted
        ld hl, unsorted
        ld de, SORTBUF
        ld b, 16
        call copy
        call sort

        call fibs
        jp done

; HL = BC * DE (low 16 bits)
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

; copy B bytes from HL to DE
copy:   ld a, (hl)
        ld (de), a
        inc hl
        inc de
        dec b
        jp nz, copy
        ret

; (HL) += (DE), B bytes of packed BCD, low byte first; CY = carry out
bcdadd: or a
bloop:  ld a, (de)
        adc a, (hl)
        daa
        ld (hl), a
        inc hl
        inc de
        dec b
        jp nz, bloop
        ret

rst1code:
        inc a
        ret
rst1end:

; DE = CRC-16 of B bytes at HL
crc16:  ld de, 0xFFFF
cbyte:  ld a, (hl)
        xor d
        ld d, a
        push hl
        ld c, 8
cbit:   ex de, hl
        add hl, hl
        ex de, hl
        jp nc, cnox
        ld a, d
        xor 0x10
        ld d, a
        ld a, e
        xor 0x21
        ld e, a
cnox:   dec c
        jp nz, cbit
        pop hl
        inc hl
        dec b
        jp nz, cbyte
        ret

; A = 0FFh if A is negative, 0 if zero, 1 if positive
sign:   or a
        call m, negative
        ret m
        ret z
        ld a, 1
        ret
negative:
        ld a, 0xFF
        or a
        ret

; sort the 16 bytes at SORTBUF, unsigned ascending
sort:   ld c, 15
spass:  ld hl, SORTBUF
        ld b, c
sinner: ld a, (hl)
        inc hl
        cp (hl)
        jp c, snoswap
        jp z, snoswap
        ld d, (hl)
        ld (hl), a
        dec hl
        ld (hl), d
        inc hl
snoswap:
        dec b
        jp nz, sinner
        dec c
        jp nz, spass
        ret

; fib(0) .. fib(23) as words at FIBTAB
fibs:   ld bc, 0
        ld de, 1
        ld hl, FIBTAB
        ld a, 24
floop:  ld (hl), c
        inc hl
        ld (hl), b
        inc hl
        push hl
        ld h, d
        ld l, e
        add hl, bc
        ld b, d
        ld c, e
        ex de, hl
        pop hl
        dec a
        jp nz, floop
        ret

bcd1:   db 0x78, 0x56, 0x34, 0x12
bcd2:   db 0x21, 0x43, 0x65, 0x87
bcd3:   db 0x01, 0x00, 0x00, 0x00
crctext: db "123456789"
unsorted:
        db 0x5A, 0x03, 0xFF, 0x80, 0x7F, 0x00, 0x5A, 0x10
        db 0xC3, 0x01, 0x99, 0x42, 0xFE, 0x20, 0x08, 0x7E
