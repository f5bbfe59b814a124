; Writes to a port and reads one, then prints the byte it read as two hex
; digits and "!" and ends with JMP 0. On a machine with nothing at its
; ports it prints "FF!". Only 8080 instructions.
        org 100h

bdos:   equ 0005h

        ld a,55h
        out (10h),a
        ld a,12h
        in a,(20h)
        push af                 ; the BDOS returns its result in B
        rrca
        rrca
        rrca
        rrca
        call digit
        pop af
        call digit
        ld e,'!'
        ld c,2
        call bdos
        jp 0

; Prints the low four bits of A as a hex digit.
digit:  and 0Fh
        add a,'0'
        cp '9'+1
        jp c,print
        add a,'A'-'9'-1
print:  ld e,a
        ld c,2
        jp bdos
