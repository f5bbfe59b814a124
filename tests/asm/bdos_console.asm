; BDOS console functions 1 to 12, the functions without effect and the
; numbers without an entry, through CALL 0005h. Run with ConsoleMask 0x7F.
; Keyboard script (see the test): poll-none, poll-none, "k", "x", poll-none,
; "abc" CR, "abc" CR, CR, CR.
        org 100h

        ; 2: E = 0xC1 is written as 0x41 and E keeps the masked value
        ld c,2
        ld e,0c1h
        call bdos
        ld a,e
        call check_a
        db 41h, 01h

        ; 9: the masked text is written and stays masked in memory
        ld c,9
        ld de,text1
        call bdos
        call check_mem
        dw text1+2
        db 61h, 02h
        call check_mem
        dw text1+3
        db 24h, 03h          ; 0xA4 did not end the text

        ; 9: a text that starts with "$" writes nothing
        ld e,'['
        call print_char
        ld c,9
        ld de,text2
        call bdos
        ld e,']'
        call print_char

        ; 6: E = 0xFE is a character
        ld c,6
        ld e,0feh
        call bdos
        ld a,e
        call check_a
        db 7eh, 04h

        ; 6: input, no key waiting
        ld c,6
        ld e,0ffh
        call bdos
        call check_a
        db 00h, 05h

        ; 11: no key
        ld c,11
        call bdos
        call check_a
        db 00h, 06h

        ; 11: a key waiting, twice; then 1 reads and echoes it
        ld c,11
        call bdos
        call check_a
        db 0ffh, 07h
        ld c,11
        call bdos
        call check_a
        db 0ffh, 08h
        ld c,1
        call bdos
        call check_a
        db 'k', 09h

        ; 6: input with a key waiting, then none
        ld c,6
        ld e,0ffh
        call bdos
        call check_a
        db 'x', 0ah
        ld c,6
        ld e,0ffh
        call bdos
        call check_a
        db 00h, 0bh

        ; 10: mx = 5, "abc": 5, 3, a, b, c, 0; offset 6 untouched
        ld hl,buf1+1
        ld b,7
        ld a,0eeh
        call fill
        ld c,10
        ld de,buf1
        call bdos
        call check_mem
        dw buf1
        db 5, 10h
        call check_mem
        dw buf1+1
        db 3, 11h
        call check_mem
        dw buf1+2
        db 'a', 12h
        call check_mem
        dw buf1+4
        db 'c', 13h
        call check_mem
        dw buf1+5
        db 0, 14h
        call check_mem
        dw buf1+6
        db 0eeh, 15h

        ; 10: mx = 3, "abc": 3, 3, a, b, c; no zero byte
        ld hl,buf2+1
        ld b,6
        ld a,0eeh
        call fill
        ld c,10
        ld de,buf2
        call bdos
        call check_mem
        dw buf2+1
        db 3, 16h
        call check_mem
        dw buf2+4
        db 'c', 17h
        call check_mem
        dw buf2+5
        db 0eeh, 18h

        ; 10: mx = 0 takes only Enter
        ld hl,buf3+1
        ld b,3
        ld a,0eeh
        call fill
        ld c,10
        ld de,buf3
        call bdos
        call check_mem
        dw buf3+1
        db 0, 19h
        call check_mem
        dw buf3+2
        db 0eeh, 1ah

        ; 1: CR is echoed as a single CR
        ld e,'<'
        call print_char
        ld c,1
        call bdos
        call check_a
        db 0dh, 1bh
        ld e,'>'
        call print_char

        ; 12: version 2.2
        ld hl,0ffffh
        ld a,0
        ld c,12
        call bdos
        call check_a
        db 22h, 20h
        call check_hl
        dw 0022h
        db 21h

        ; Functions without a result and numbers without an entry: HL = 0,
        ; A = L, B = H as CP/M 2.2 leaves them; DE unchanged.
        ld hl,noeffect
next_noeffect:
        ld a,(hl)
        cp 0ffh
        jp z,done_noeffect
        push hl
        ld c,a
        ld b,3ch
        ld de,0ffffh
        ld hl,5678h
        ld a,5ah
        call bdos
        call check_a
        db 00h, 30h
        call check_hl
        dw 0000h
        db 31h
        ld a,b
        call check_a
        db 00h, 32h
        ld a,d
        and e
        call check_a
        db 0ffh, 33h
        pop hl
        inc hl
        jp next_noeffect
done_noeffect:
        ; 3, reader input without READER: no effect on A, so HL = 00 and A
        ld c,3
        ld hl,5678h
        ld b,3ch
        ld a,5ah
        call bdos
        call check_hl
        dw 005ah
        db 3ch
        call check_a
        db 5ah, 3dh
        ; 7 returns the I/O byte that 8 set (8 with E = 0FFh above, then
        ; 94h), kept at 0003h as on CP/M; HL = the byte, B = 0
        ld c,7
        call bdos
        call check_a
        db 0ffh, 3eh
        ld c,8
        ld de,0094h
        call bdos
        call check_mem
        dw 0003h
        db 94h, 3fh
        ld c,7
        ld b,3ch
        ld hl,5678h
        ld a,5ah
        call bdos
        call check_a
        db 94h, 40h
        call check_hl
        dw 0094h
        db 41h
        ld a,b
        call check_a
        db 00h, 42h
        ; 32 with E = 0xFF gets the user code: 0 in HL and A, whatever A held
        ld c,32
        ld de,0ffffh
        ld hl,5678h
        ld a,5ah
        call bdos
        call check_a
        db 00h, 38h
        call check_hl
        dw 0000h
        db 39h
        ; 32 with another E sets a user code: nothing changes, HL = 0
        ld c,32
        ld de,0ff00h
        ld hl,5678h
        ld a,5ah
        call bdos
        call check_a
        db 00h, 3ah
        call check_hl
        dw 0000h
        db 3bh
        ; 255 separately: its C is 0xFF
        ld c,0ffh
        ld de,1234h
        ld hl,5678h
        ld b,3ch
        ld a,5ah
        call bdos
        call check_a
        db 00h, 34h
        call check_hl
        dw 0000h
        db 35h
        ld a,c
        call check_a
        db 0ffh, 36h
        ld a,e
        call check_a
        db 34h, 37h

        jp finish

noeffect:   db 4, 5, 8, 28, 37, 38, 39, 100, 0ffh
text1:      db 'a', 'b', 0e1h, 0a4h, 'd', '$'
text2:      db "$nothing$"
buf1:       db 5
            ds 7
buf2:       db 3
            ds 6
buf3:       db 0
            ds 3

        include "bdos_check.inc"
