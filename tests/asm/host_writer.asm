; Makes OUT.DAT and writes records to it with BDOS function 21 until a write
; fails; record n holds its number n (16 bits, low byte first) in every
; byte pair. Writes "." after each write that returned success, then "voll"
; and the failure code in hex when one fails, and ends. Closes nothing: a
; signal may end it at any time.
        org 100h
        ld c,22
        ld de,fcb
        call 5
        or a
        jp nz,failed
loop:   ld hl,80h
        ld b,64
        ld a,(recno)
        ld e,a
        ld a,(recno+1)
        ld d,a
fill:   ld (hl),e
        inc hl
        ld (hl),d
        inc hl
        dec b
        jp nz,fill
        ld c,21
        ld de,fcb
        call 5
        or a
        jp nz,failed
        ld hl,(recno)
        inc hl
        ld (recno),hl
        ld c,2
        ld e,'.'
        call 5
        jp loop

failed: ld (code),a
        ld c,9
        ld de,full
        call 5
        ld a,(code)
        rrca
        rrca
        rrca
        rrca
        call hexdigit
        ld a,(code)
        call hexdigit
        ld c,0
        call 5

hexdigit:
        and 0fh
        add a,'0'
        cp '9'+1
        jp c,digit
        add a,7
digit:  ld e,a
        ld c,2
        jp 5

recno:  dw 0
code:   db 0
full:   db 13, 10
        db "voll $"
fcb:    db 0
        db "OUT     DAT"
        ds 24
