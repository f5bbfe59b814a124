; A loop of three rounds that counts them in memory, then a text without a
; line end before a HALT and before the end of the program.
        org 100h
start:  ld hl,count     ; 0100
loop:   inc (hl)        ; 0103: the breakpoint of the loop
        ld a,(hl)       ; 0104
        cp 3            ; 0105
        jp nz,loop      ; 0107
        ld de,text      ; 010A
        ld c,9          ; 010D
        call 5          ; 010F
        halt            ; 0112: stops with the text's line open
        ld de,text      ; 0113
        ld c,9          ; 0116
        call 5          ; 0118
        jp 0            ; 011B: ends the program with the line open
text:   db 'drei Runden$'
count:  db 0
