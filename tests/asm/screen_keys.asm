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
        call print_hex_bracketed
        call const
        or a
        jp z,done
        call conin
        call print_hex_bracketed
done:   ld de,crlf
        ld c,9
        call 5
        jp 0
codes:  db 1Bh,'=',25h,2Ah,1Ah,1Bh,'Y',27h,34h,'$'
ask:    db 'K:$'
crlf:   db 13,10,'$'

        include "print_hex.inc"
