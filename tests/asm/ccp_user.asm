; Asks for the user code (function 32, E = 0xFF) with A holding 22h and
; writes "user " and the answer in hex, as a directory lister would use it.
        org 100h

bdos:   equ 0005h

        ld c,9
        ld de,text
        call bdos
        ld a,22h
        ld e,0ffh
        ld c,32
        call bdos
        push af
        rrca
        rrca
        rrca
        rrca
        call hexdigit
        pop af
        call hexdigit
        jp 0

; Writes the low nibble of A as a hex digit.
hexdigit:
        and 0fh
        add a,'0'
        cp '9'+1
        jp c,write
        add a,'A'-'9'-1
write:
        ld e,a
        ld c,2
        jp bdos

text:   db "user $"
