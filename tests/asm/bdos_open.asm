; Open and the record counts it sets: a 300-byte file, one of exactly
; 16 KiB, an empty one; the 0x1A fill of a short last record; one Fcb
; opened twice. The test makes F300.DAT ("x" 300 times), F16K.DAT and
; EMPTY.DAT.
        org 100h

        ; 300 bytes: rc = 3, s2 = 0, the map bytes from 18 on left alone
        ld c,15
        ld de,fcb300
        call bdos
        call check_a
        db 00h, 01h
        call check_mem
        dw fcb300+18
        db 0, 02h
        call check_mem
        dw fcb300+14
        db 0, 03h
        call check_mem
        dw fcb300+15
        db 3, 04h
        ld de,fcb300
        call read_ok
        ld de,fcb300
        call read_ok
        ld de,fcb300
        call read_ok
        ; the third record: 44 bytes of data, 84 of 0x1A
        call check_mem
        dw 0080h+43
        db 'x', 05h
        call check_mem
        dw 0080h+44
        db 1ah, 06h
        call check_mem
        dw 00ffh
        db 1ah, 07h
        ld hl,0080h+44
        ld b,84
count_fill:
        ld a,(hl)
        cp 1ah
        call nz,bad_fill
        inc hl
        dec b
        jp nz,count_fill
        ; the fourth read: end of file, nothing changes
        ld hl,0080h
        ld b,128
        ld a,0eeh
        call fill
        ld c,20
        ld de,fcb300
        call bdos
        call check_a
        db 01h, 08h
        call check_mem
        dw fcb300+32
        db 3, 09h
        call check_mem
        dw fcb300+15
        db 3, 0ah
        call check_mem
        dw 0080h
        db 0eeh, 0bh

        ; 16 KiB: rc = 128; 128 records, the 129th is the end
        ld c,15
        ld de,fcb16k
        call bdos
        call check_a
        db 00h, 10h
        call check_mem
        dw fcb16k+15
        db 128, 11h
        call check_mem
        dw fcb16k+18
        db 0, 12h
        call check_mem
        dw fcb16k+19
        db 0, 13h
        ld b,128
read16k:
        push bc
        ld de,fcb16k
        call read_ok
        pop bc
        dec b
        jp nz,read16k
        call check_mem
        dw fcb16k+12
        db 1, 14h            ; ex
        call check_mem
        dw fcb16k+32
        db 0, 15h            ; cr
        call check_mem
        dw fcb16k+15
        db 0, 16h            ; rc: extent 1 is empty
        ld c,20
        ld de,fcb16k
        call bdos
        call check_a
        db 01h, 17h

        ; empty: rc = 0, the first read is the end
        ld c,15
        ld de,fcbempty
        call bdos
        call check_a
        db 00h, 20h
        call check_mem
        dw fcbempty+15
        db 0, 21h
        ld c,20
        ld de,fcbempty
        call bdos
        call check_a
        db 01h, 22h

        ; the same Fcb opened again without a close, at extent 1 that does
        ; not exist: 0xFF. Then at extent 0: the same handle, cr the
        ; program's (here 0, as a program sets it)
        ld hl,(fcb16k+16)
        ld (handle),hl
        ld c,15
        ld de,fcb16k
        call bdos
        call check_a
        db 0ffh, 37h
        xor a
        ld (fcb16k+12),a
        ld c,15
        ld de,fcb16k
        call bdos
        call check_a
        db 00h, 30h
        call check_mem
        dw fcb16k+12
        db 0, 31h
        call check_mem
        dw fcb16k+32
        db 0, 32h
        ld hl,(fcb16k+16)
        ex de,hl
        ld hl,(handle)
        ld a,l
        cp e
        call nz,bad_handle
        ld a,h
        cp d
        call nz,bad_handle
        ld de,fcb16k
        call read_ok         ; the first record again
        call check_mem
        dw fcb16k+32
        db 1, 33h

        ; close all three
        ld c,16
        ld de,fcb300
        call bdos
        call check_a
        db 00h, 34h
        ld c,16
        ld de,fcb16k
        call bdos
        call check_a
        db 00h, 35h
        ld c,16
        ld de,fcbempty
        call bdos
        call check_a
        db 00h, 36h

        jp finish

read_ok:
        ld c,20
        call bdos
        call check_a
        db 00h, 40h
        ret
bad_fill:
        push bc
        ld c,41h
        ld b,a
        call fail_b
        pop bc
        ret
bad_handle:
        push bc
        ld c,42h
        ld b,a
        call fail_b
        pop bc
        ret

handle:   dw 0
fcb300:   db 0
          db "F300    DAT"
          ds 24, 0
fcb16k:   db 0
          db "F16K    DAT"
          ds 24, 0
fcbempty: db 0
          db "EMPTY   DAT"
          ds 24, 0

        include "bdos_check.inc"
