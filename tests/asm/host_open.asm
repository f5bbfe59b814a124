; Opens the file named by the first command-line argument (the Fcb at 5Ch)
; and shows "O=xx" with the result code; ends when it failed. Otherwise it
; waits for a key, reads one record ("R=xx" and the record's first 8 bytes
; between brackets), closes ("C=xx"), opens the name again ("O=xx") and ends.
        org 100h
        ld c,15
        ld de,5ch
        call 5
        push af
        ld a,'O'
        call show
        pop af
        or a
        jp nz,done
        ld c,1
        call 5
        ld c,20
        ld de,5ch
        call 5
        ld b,'R'
        call showb
        ld e,'['
        ld c,2
        call 5
        ld hl,80h
        ld b,8
bytes:  push bc
        push hl
        ld e,(hl)
        ld c,2
        call 5
        pop hl
        pop bc
        inc hl
        dec b
        jp nz,bytes
        ld e,']'
        ld c,2
        call 5
        ld c,16
        ld de,5ch
        call 5
        ld b,'C'
        call showb
        xor a
        ld (5ch+12),a   ; extent 0 again
        ld (5ch+32),a   ; current record 0
        ld c,15
        ld de,5ch
        call 5
        ld b,'O'
        call showb
done:   ld c,0
        call 5

; Shows B, "=", A in hex and a blank.
showb:  push af
        ld a,b
        call show0
        pop af
        jp showhex
; Shows A (a letter), "=", then the result code saved on entry in hex.
show:   call show0
        pop hl          ; return address
        pop af          ; the code
        push af
        push hl
        jp showhex
show0:  ld e,a
        ld c,2
        call 5
        ld e,'='
        ld c,2
        jp 5
showhex:
        push af
        rrca
        rrca
        rrca
        rrca
        call digit
        pop af
        call digit
        ld e,' '
        ld c,2
        jp 5
digit:  and 0fh
        add a,'0'
        cp '9'+1
        jp c,put
        add a,7
put:    ld e,a
        ld c,2
        jp 5
