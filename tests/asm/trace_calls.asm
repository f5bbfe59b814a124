; A few calls of each kind for the call log: function 9, two characters
; through function 2 from one place, open and read of the file named by the
; first argument, and function 0.
        org 100h
bdos:   equ 5
fcb:    equ 005ch
        ld de,hello
        ld c,9
        call bdos            ; returns to 0108
        ld hl,text
next:   ld a,(hl)
        or a
        jp z,files
        push hl
        ld e,a
        ld c,2
        call bdos            ; returns to 0117
        pop hl
        inc hl
        jp next
files:  ld de,fcb
        ld c,15
        call bdos            ; returns to 0124
        ld de,fcb
        ld c,20
        call bdos            ; returns to 012C
        ld c,0
        call bdos            ; returns to 0131
hello:  db 'Hello$'
text:   db 'ok',0
