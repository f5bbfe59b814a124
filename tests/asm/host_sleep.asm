; Writes "schlafe", then sleeps 60 s at a time with the extension call
; (ED ED 01, C = 0, DE = milliseconds) and writes "wach" after each sleep.
        org 100h
        ld c,9
        ld de,text
        call 5
loop:   ld c,0
        ld de,60000
        db 0edh, 0edh, 01h
        ld c,9
        ld de,awake
        call 5
        jp loop

text:   db "schlafe", 13, 10, "$"
awake:  db "wach", 13, 10, "$"
