; A small full-screen program for a VT100: draws a frame on rows 1 to 22,
; a status line in reverse video on row 24 and an @ inside the frame that
; the arrow keys (ESC [ A/B/C/D) move; S scrolls the screen one line (a line
; feed on row 24), Q ends it, leaving reverse video on and the cursor
; hidden as a careless program would.
        org 100h
conin:  equ 0FF09h
start:  ld de,init
        call print
        ld h,1
        call hline
        ld h,22
        call hline
        ld b,20
        ld h,2
sides:  push bc
        ld l,1
        call cup
        ld e,'|'
        call putc
        ld l,80
        call cup
        ld e,'|'
        call putc
        inc h
        pop bc
        dec b
        jp nz,sides
        call status
        call showat
loop:   call conin
        cp 1Bh
        jp z,escape
        and 0DFh
        cp 'Q'
        jp z,quit
        cp 'S'
        jp z,scroll
        jp loop
escape: call conin
        cp '['
        jp nz,loop
        call conin
        cp 'A'
        jp z,up
        cp 'B'
        jp z,down
        cp 'C'
        jp z,right
        cp 'D'
        jp z,left
        jp loop
up:     call erase
        ld a,(row)
        cp 3
        jp c,moved
        dec a
        ld (row),a
        jp moved
down:   call erase
        ld a,(row)
        cp 21
        jp nc,moved
        inc a
        ld (row),a
        jp moved
left:   call erase
        ld a,(col)
        cp 3
        jp c,moved
        dec a
        ld (col),a
        jp moved
right:  call erase
        ld a,(col)
        cp 79
        jp nc,moved
        inc a
        ld (col),a
moved:  call showat
        jp loop
scroll: ld hl,1801h
        call cup
        ld de,crlf
        call print
        ld a,(row)
        cp 2
        jp c,redraw
        dec a
        ld (row),a
redraw: call status
        jp loop
quit:   ld de,bye
        call print
        jp 0
; The @ at row, col, or a blank over it.
showat: ld e,'@'
        jp at
erase:  ld e,' '
at:     push de
        ld a,(row)
        ld h,a
        ld a,(col)
        ld l,a
        call cup
        pop de
        jp putc
status: ld hl,1801h
        call cup
        ld de,stext
        jp print
; A border line on row H.
hline:  ld l,1
        call cup
        ld e,'+'
        call putc
        ld b,78
dash:   ld e,'-'
        call putc
        dec b
        jp nz,dash
        ld e,'+'
        jp putc
; ESC [ H ; L H: the cursor to row H, column L (1-based).
cup:    push hl
        ld de,csi
        call print
        pop hl
        push hl
        ld a,h
        call dec2
        ld e,';'
        call putc
        pop hl
        push hl
        ld a,l
        call dec2
        ld e,'H'
        call putc
        pop hl
        ret
; A (0..99) in decimal, without a leading zero.
dec2:   ld b,'0'
tens:   cp 10
        jp c,ones
        sub 10
        inc b
        jp tens
ones:   push af
        ld a,b
        cp '0'
        jp z,units
        ld e,b
        call putc
units:  pop af
        add a,'0'
        ld e,a
; BDOS function 2 and 9, BC DE HL kept.
putc:   push bc
        push de
        push hl
        ld c,2
        call 5
        pop hl
        pop de
        pop bc
        ret
print:  push bc
        push de
        push hl
        ld c,9
        call 5
        pop hl
        pop de
        pop bc
        ret
row:    db 11
col:    db 40
init:   db 1Bh,'[H',1Bh,'[2J',1Bh,'[?25l$'
csi:    db 1Bh,'[$'
stext:  db 1Bh,'[7m Pfeile bewegen das @, S rollt, Q endet ',1Bh,'[0m$'
bye:    db 1Bh,'[7m$'
crlf:   db 13,10,'$'
