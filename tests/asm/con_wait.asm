; Waits for keys in the way the first letter of its argument names, for the
; console tests under a pseudo-terminal. It first writes "warte" and a line
; end; every key it reads it shows as two hex digits and a line end; "q"
; ends it.
;   B   the BIOS console input entry
;   1   BDOS function 1
;   L   BDOS function 10 (shows the length of the line instead; only a
;       break ends it)
;   S   computes between BIOS console status polls; reads the key that the
;       status reports through the BIOS console input
;   C   BDOS function 11 in a tight loop, then function 1
;   D   BDOS function 6 with E = FFh in a tight loop
;   T   the BIOS console status entry in a tight loop, then the BIOS input
        org 100h
bdos:   equ 0005h
const:  equ 0ff06h
conin:  equ 0ff09h
conout: equ 0ff0ch

        ld c,9
        ld de,ready
        call bdos
        ld a,(005dh)
        cp 'B'
        jp z,bios_in
        cp '1'
        jp z,bdos_in
        cp 'L'
        jp z,bdos_line
        cp 'S'
        jp z,computing
        cp 'C'
        jp z,status_loop
        cp 'D'
        jp z,direct_loop
        cp 'T'
        jp z,bios_status_loop
        jp 0

bios_in:
        call conin
        call show
        jp bios_in

bdos_in:
        ld c,1
        call bdos
        call show
        jp bdos_in

bdos_line:
        ld a,80
        ld (line),a
        ld de,line
        ld c,10
        call bdos
        ld a,(line+1)
        call show
        jp bdos_line

computing:
        ld hl,work_area         ; some 600 instructions between two polls
        ld b,100
work:   ld a,(hl)
        add a,b
        ld (hl),a
        inc hl
        dec b
        jp nz,work
        call const
        or a
        jp z,computing
        call conin
        call show
        jp computing

status_loop:
        ld c,11
        call bdos
        or a
        jp z,status_loop
        ld c,1
        call bdos
        call show
        jp status_loop

direct_loop:
        ld c,6
        ld e,0ffh
        call bdos
        or a
        jp z,direct_loop
        call show
        jp direct_loop

bios_status_loop:
        call const
        or a
        jp z,bios_status_loop
        call conin
        call show
        jp bios_status_loop

; Shows A as two hex digits and a line end through the BIOS; ends the
; program when A is "q".
show:
        push af
        rrca
        rrca
        rrca
        rrca
        call digit
        pop af
        push af
        call digit
        ld c,13
        call conout
        ld c,10
        call conout
        pop af
        cp 'q'
        ret nz
        jp 0
digit:
        and 0fh
        add a,'0'
        cp '9'+1
        jp c,digit_out
        add a,'A'-'0'-10
digit_out:
        ld c,a
        call conout
        ret

ready:  db "warte", 13, 10, "$"
line:   ds 82
work_area: ds 100
