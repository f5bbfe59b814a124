; Shows every key it reads through the BIOS as [hh]: the bytes that wait
; together (a key's sequence) on one line after "K:". A '.' ends it.
        org 100h
const:  equ 0FF06h
conin:  equ 0FF09h
start:  ld de,ask
        ld c,9
        call 5
next:   call conin
        cp '.'
        jp z,0
        call print_hex_bracketed
        call const
        or a
        jp nz,next
        ld de,crlf
        ld c,9
        call 5
        jp start
ask:    db 'K:$'
crlf:   db 13,10,'$'

        include "print_hex.inc"
