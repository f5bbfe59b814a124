; Switches a display mode on and ends, as the command tail says: its first
; letter the mode (1 VT52 insert mode ESC @, 2 VT52 reverse ESC p, 3 ADM-3A
; cursor off ESC C 4, 4 ADM-3A underline ESC B 3, 0 none), its second how
; the program ends: W warm boot, R return, Z BDOS function 0, K waiting for
; a key (Ctrl-C, a signal), H a HLT (the debugger).
        org 100h
start:  ld hl,81h           ; the tail, blanks before it skipped
skip:   ld a,(hl)
        cp ' '
        jp nz,tail
        inc hl
        jp skip
tail:   inc hl
        push hl
        sub '0'
        jp c,text
        cp 5
        jp nc,text
        add a,a
        ld e,a
        ld d,0
        ld hl,modes
        add hl,de
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld c,9
        call 5
text:   ld de,mark
        ld c,9
        call 5
        pop hl
        ld a,(hl)
        cp 'R'
        ret z
        cp 'Z'
        jp z,reset
        cp 'K'
        jp z,wait
        cp 'H'
        jp z,stop
        jp 0
reset:  ld c,0
        jp 5
wait:   ld c,1
        call 5
        jp 0
stop:   halt
        jp 0
modes:  dw none,insert,reverse,cursor,under
none:   db '$'
insert: db 1Bh,'@$'
reverse: db 1Bh,'p$'
cursor: db 1Bh,'C4$'
under:  db 1Bh,'B3$'
mark:   db 'X$'
