; Behaves at the console like a BASIC interpreter, for the piped-input
; tests. "Ok", then command lines read with BDOS function 10:
;   10 FOR...        keeps the line as the program (any line that starts
;   10 PRINT n       with a digit; these two forms are the ones RUN knows)
;   RUN              runs it: FOR sums 1 to 300, PRINT n writes n
;   PRINT "text"     writes text
;   SYSTEM           ends (JP 0)
;   GET              waits for a key by polling BDOS 6 (E = FFh) in a
;                    tight loop, then writes "Taste x"
; While a program runs it checks for Ctrl-C between its statements as an
; interpreter does: BDOS 11, and when a key is reported it takes it with
; the BIOS console input and drops it, unless it is Ctrl-C ("Break").
; Between two checks it works: a few calls and loops.
        org 100h
bdos:   equ 0005h
conin:  equ 0ff09h

        ld sp,stack
prompt: ld de,ok
        call print
        ld c,10
        ld de,line
        call bdos
        ld e,10                 ; function 10 leaves the cursor after the line
        call putc
        ld hl,line+1
        ld e,(hl)
        ld d,0
        inc hl
        push hl
        add hl,de
        ld (hl),0               ; the line, NUL-terminated, at line+2
        pop hl
        ld a,(hl)
        cp '0'
        jp c,direct
        cp '9'+1
        jp nc,direct
        ld de,program           ; a program line: keep it
keep:   ld a,(hl)
        ld (de),a
        inc hl
        inc de
        or a
        jp nz,keep
        jp prompt

direct: or a                    ; an empty line: the prompt again
        jp z,prompt
        ld de,w_run
        call word
        jp z,run
        ld de,w_system
        call word
        jp z,0
        ld de,w_print
        call word
        jp z,prtext
        ld de,w_get
        call word
        jp z,get
        ld de,syntax
        call print
        jp prompt

; PRINT "text": the text between the quotes.
prtext: ld a,(hl)
        inc hl
        or a
        jp z,prdone
        cp '"'
        jp nz,prtext
prchar: ld a,(hl)
        inc hl
        or a
        jp z,prdone
        cp '"'
        jp z,prdone
        ld e,a
        call putc
        jp prchar
prdone: call newline
        jp prompt

get:    ld c,6
        ld e,0ffh
        call bdos
        or a
        jp z,get
        push af
        ld de,taste
        call print
        pop af
        ld e,a
        call putc
        call newline
        jp prompt

; RUN: the kept program, with a check between statements.
run:    ld hl,program+3         ; after "10 "
        ld de,w_for
        call word
        jp z,runfor
        ld hl,program+3
        ld de,w_print
        call word
        jp nz,rundone
runprt:                         ; PRINT n: the text after PRINT, one check per character
rpchar: ld a,(hl)
        or a
        jp z,rpend
        cp ':'
        jp z,rpend
        ld e,a
        push hl
        call putc
        call check
        pop hl
        inc hl
        jp rpchar
rpend:  call newline
        jp rundone
runfor: ld hl,0                 ; X = 1 + 2 + ... + 300, a check per statement
        ld (sum),hl
        ld hl,1
        ld (index),hl
forlp:  call check
        ld hl,(sum)
        ex de,hl
        ld hl,(index)
        add hl,de
        ld (sum),hl
        call check
        ld hl,(index)
        inc hl
        ld (index),hl
        ld de,-301
        add hl,de
        jp nc,forlp
        ld e,' '
        call putc
        ld hl,(sum)
        call decimal
        call newline
rundone:
        jp prompt

; The Ctrl-C check between statements, after the statement's work.
check:  call work
        ld c,11
        call bdos
        or a
        ret z
        call conin
        cp 3
        ret nz                  ; any other key is dropped
        ld de,brktxt
        call print
        ld sp,stack
        jp prompt

; The interpreter's own work between two checks: scanning and calls.
work:   ld b,12
wloop:  call wstep
        dec b
        jp nz,wloop
        ret
wstep:  ld a,(index)
        add a,b
        ld (scratch),a
        ret

; Z when the text at HL starts with the NUL-terminated word at DE; HL is
; then after the word.
word:   push hl
wcmp:   ld a,(de)
        or a
        jp z,wyes
        cp (hl)
        jp nz,wno
        inc hl
        inc de
        jp wcmp
wyes:   pop de                  ; drop the saved start
        ret                     ; Z is set
wno:    pop hl
        or 1                    ; NZ
        ret

; HL in decimal, without leading zeros.
decimal:
        xor a
        ld (started),a
        ld de,-10000
        call digit
        ld de,-1000
        call digit
        ld de,-100
        call digit
        ld de,-10
        call digit
        ld a,l
        add a,'0'
        ld e,a
        jp putc
digit:  ld b,'0'-1
dloop:  inc b
        add hl,de
        jp c,dloop
        ld a,e                  ; undo the last subtraction: HL -= DE
        cpl
        ld e,a
        ld a,d
        cpl
        ld d,a
        inc de
        add hl,de
        ld a,b
        cp '0'
        jp nz,dput
        ld a,(started)
        or a
        ret z
dput:   ld a,1
        ld (started),a
        ld e,b
        jp putc

newline:
        ld e,13
        call putc
        ld e,10
putc:   push hl
        ld c,2
        call bdos
        pop hl
        ret
print:  ld c,9
        jp bdos

ok:       db "Ok", 13, 10, "$"
syntax:   db "?Syntax error", 13, 10, "$"
brktxt:   db 13, 10
          db "Break", 13, 10, "$"
w_run:    db "RUN", 0
w_system: db "SYSTEM", 0
w_print:  db "PRINT", 0
w_for:    db "FOR", 0
w_get:    db "GET", 0
taste:    db "Taste $"
sum:      dw 0
index:    dw 0
scratch:  db 0
started:  db 0
line:     db 120, 0
          ds 122
program:  ds 124
          ds 64
stack:
