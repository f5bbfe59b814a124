; Writes an ADM-3A cursor address, Ctrl-Z and a VT52 cursor address, then
; reads a key through the BIOS and shows the bytes it got as [hh], a second
; one too when the BIOS says that one is waiting.
        org 100h
const:  equ 0FF06h
conin:  equ 0FF09h
start:  ld de,codes
        ld c,9
        call 5
        ld de,ask
        ld c,9
        call 5
        call conin
        call hex
        call const
        or a
        jp z,done
        call conin
        call hex
done:   ld de,crlf
        ld c,9
        call 5
        jp 0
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
codes:  db 1Bh,'=',25h,2Ah,1Ah,1Bh,'Y',27h,34h,'$'
ask:    db 'K:$'
crlf:   db 13,10,'$'
