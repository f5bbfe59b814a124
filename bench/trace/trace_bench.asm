; The call log benchmark's 8080 side: 32,768 BDOS calls, each after the
; work of a loop, 100 instructions per round in all (the call, the JP at
; 0005h, the trap and its RET included). The function at 0040h:
;   12 return version number: the cheapest call, each one a line of its own
;   33 read random record 0 of the file of the Fcb at 005Ch (opened first)
;    2 console output of E (5Ch): a run the log folds into one line
        org 100h
bdos:   equ 0005h
fcb:    equ 005ch
func:   equ 0040h
count:  equ 8000h

        ld a,(func)
        cp 33
        jp nz,start
        ld de,fcb
        ld c,15              ; open
        call bdos
start:  ld hl,count
loop:   ld b,43              ; 1
inner:  dec b                ; 43
        jp nz,inner          ; 43
        push hl              ; 1 (the call's results land in HL)
        ld a,(func)          ; 1
        ld c,a               ; 1
        ld de,fcb            ; 1
        call bdos            ; 1, and JP FE00, the trap, RET: 4
        pop hl               ; 1
        dec hl               ; 1
        ld a,h               ; 1
        or l                 ; 1
        jp nz,loop           ; 1
        jp 0
