; BDOS disk and system functions 13, 14, 24 to 27, 29, 31 and the DMA
; address. Drives A: and B: exist, A: is current and holds DMA.DAT (a
; record of "D", then one of "E").
        org 100h

        ; 27 before any 31: 0FE04h, 252 zero bytes
        ld hl,1111h
        ld c,27
        call bdos
        call check_a
        db 04h, 01h
        call check_hl
        dw 0fe04h
        db 02h
        ld b,252
        xor a
sum_vector:
        or (hl)
        inc hl
        dec b
        jp nz,sum_vector
        call check_a
        db 00h, 03h

        ; 29: no drive is read-only
        ld a,77h
        ld hl,1111h
        ld c,29
        call bdos
        call check_a
        db 00h, 04h
        call check_hl
        dw 0000h
        db 05h

        ; 24: drives A and B
        ld c,24
        call bdos
        call check_hl
        dw 0003h
        db 06h
        call check_a
        db 03h, 07h

        ; 25: A
        ld hl,0ffffh
        ld c,25
        call bdos
        call check_a
        db 00h, 08h
        call check_hl
        dw 0000h
        db 09h

        ; 14: B, then 25 says 1
        ld hl,0ffffh
        ld c,14
        ld e,1
        call bdos
        call check_a
        db 00h, 0ah
        call check_hl
        dw 0000h
        db 0bh
        ld c,25
        call bdos
        call check_a
        db 01h, 0ch

        ; (14 on a drive that is not mapped ends the program: tested apart)
        ld c,25
        call bdos
        call check_a
        db 01h, 10h

        ; back to A
        ld c,14
        ld e,0
        call bdos
        call check_a
        db 00h, 11h

        ; 26 then a read: the record lands at 2000h; after 13 at 0080h again
        ld c,15
        ld de,dmafcb
        call bdos
        call check_a
        db 00h, 12h
        ld hl,0080h
        ld b,128
        ld a,0
        call fill
        ld c,26
        ld de,2000h
        call bdos
        ld c,20
        ld de,dmafcb
        call bdos
        call check_a
        db 00h, 13h
        call check_mem
        dw 2000h
        db 'D', 14h
        call check_mem
        dw 207fh
        db 'D', 15h
        call check_mem
        dw 0080h
        db 0, 16h
        ld a,99h
        ld c,13
        call bdos
        call check_a
        db 00h, 17h          ; 13 returns HL = 0
        ld c,20
        ld de,dmafcb
        call bdos
        call check_a
        db 00h, 18h
        call check_mem
        dw 0080h
        db 'E', 19h
        call check_mem
        dw 00ffh
        db 'E', 1ah
        call check_mem
        dw 2000h
        db 'D', 1bh

        ; 31: the block at 0FF5Ah with the fixed fields; the test checks
        ; the rest against the host's figures
        ld hl,1111h
        ld c,31
        call bdos
        call check_a
        db 5ah, 20h
        call check_hl
        dw 0ff5ah
        db 21h
        call check_mem16
        dw 0ff5ah
        dw 80
        db 22h
        call check_mem
        dw 0ff64h
        db 00h, 24h
        call check_mem16
        dw 0ff67h
        dw 1
        db 25h

        jp finish

dmafcb: db 0
        db "DMA     DAT"
        ds 24, 0

        include "bdos_check.inc"
