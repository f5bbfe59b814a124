; The debugger's walk-through program: a call into a small routine, a HALT
; that stops the machine, a jump to the warm boot, and a text to dump.
        org 100h
start:  ld a,1          ; 0100
        call sub        ; 0102
        halt            ; 0105: stops in the debugger
        jp 0            ; 0106: ends the program
        ds 110h-$
sub:    inc a           ; 0110
        ret             ; 0111
        ds 120h-$
text:   db 'HELLO, DEBUGGER!'   ; 0120
