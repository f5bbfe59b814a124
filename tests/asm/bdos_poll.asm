; Writes "P" through the BIOS console output, polls the BIOS console
; status until it reports a key (at most 65,536 x 256 times), reads it
; through the BIOS console input and keeps it at 0040h, then ends through
; BDOS function 9, which finds no break pending any more.
        org 100h
const:  equ 0ff06h
conin:  equ 0ff09h
conout: equ 0ff0ch

        ld c,'P'
        call conout
        ld b,0
poll_outer:
        ld de,0
poll:
        push de
        push bc
        call const
        pop bc
        pop de
        or a
        jp nz,got_key
        dec de
        ld a,d
        or e
        jp nz,poll
        dec b
        jp nz,poll_outer
        ld de,msg_nokey
        call print
        jp finish
got_key:
        call conin
        ld (0040h),a
        call check_a
        db 03h, 01h
        jp finish

msg_nokey: db "NO KEY", 13, 10, "$"

        include "bdos_check.inc"
