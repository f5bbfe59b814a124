; A computing loop for the break tests: makes LOOP.TMP (kept open), writes
; "S", counts (0041h) x (0040h) x 65,536 times (a count of 0 is 256), then
; writes "LATE" through the BIOS, which does not look for a break, and "X"
; through BDOS function 2, which does, and ends.
        org 100h
conout: equ 0ff0ch
bdos:   equ 0005h

        ld c,22
        ld de,tmpfcb
        call bdos
        ld e,'S'
        ld c,2
        call bdos
        ld a,(0041h)
        ld c,a
outer:
        ld a,(0040h)
        ld b,a
middle:
        ld de,0
inner:
        dec de
        ld a,d
        or e
        jp nz,inner
        dec b
        jp nz,middle
        dec c
        jp nz,outer

        ld hl,late
bios_text:
        ld a,(hl)
        or a
        jp z,bios_done
        ld c,a
        push hl
        call conout
        pop hl
        inc hl
        jp bios_text
bios_done:
        ld e,'X'
        ld c,2
        call bdos
        ld c,0
        call bdos

late:   db "LATE", 0
tmpfcb: db 0
        db "LOOP    TMP"
        ds 24, 0
