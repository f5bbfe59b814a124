; An ADM-3A program: clears the screen, writes the numbered lines L01 to
; L30 (a new line before each but the first), waiting for a key after L10,
; then addresses the cursor to row 1, column 1, writes "?" and waits for a
; key before it ends. On a 24-line screen L07 is then the top line.
        org 100h
conin:  equ 0FF09h
start:  ld de,clear
        ld c,9
        call 5
        ld b,30
line:   push bc
        ld hl,number+1      ; count up in two ASCII digits
        inc (hl)
        ld a,(hl)
        cp '9'+1
        jp nz,show
        ld (hl),'0'
        dec hl
        inc (hl)
show:   ld de,text
        ld a,(first)
        or a
        jp z,print
        ld de,newline
print:  ld c,9
        call 5
        ld a,1
        ld (first),a
        ld a,(number)
        cp '1'
        jp nz,nowait
        ld a,(number+1)
        cp '0'
        call z,conin
nowait: pop bc
        dec b
        jp nz,line
        ld de,home
        ld c,9
        call 5
        call conin
        jp 0
clear:  db 1Bh,'*$'
home:   db 1Bh,'=  ?$'
first:  db 0
newline: db 13,10
text:   db 'L'
number: db '00$'
