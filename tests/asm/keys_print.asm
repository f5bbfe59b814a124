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
        call hex
        call const
        or a
        jp nz,next
        ld de,crlf
        ld c,9
        call 5
        jp start
; A as [hh] through BDOS function 2.
hex:    push af
        ld e,'['
        ld c,2
        call 5
        pop af
        push af
        rrca
        rrca
        rrca
        rrca
        call digit
        pop af
        call digit
        ld e,']'
        ld c,2
        jp 5
digit:  and 0Fh
        ld e,a
        ld d,0
        ld hl,digits
        add hl,de
        ld e,(hl)
        ld c,2
        jp 5
digits: db '0123456789ABCDEF'
ask:    db 'K:$'
crlf:   db 13,10,'$'
