; Interpreter-shaped mix for the interpreter benchmark: a token-threaded
; interpreter of a small stack language, shaped like the run-time of an
; interpreted BASIC or a compiled Pascal. Each token is dispatched through a
; jump table (JP (HL) after a table lookup); the handlers keep the operand
; stack on the machine stack, load and store variables with LD HL,(nn) and
; LD (nn),HL, add with ADD HL, compare bytes with conditional jumps and
; returns, and call small subroutines. One round runs the token program
; once from the same state, so every round executes the same instructions:
; 8128 per round and 5 outside the rounds (the final HLT not counted).

        org 0x100
        jp main
count:  dw 1                    ; 0x0103: rounds, set by the benchmark
done:   halt                    ; 0x0105

; Token numbers (indexes into table).
T_END: equ 0
T_LIT: equ 1
T_LDI: equ 2
T_STI: equ 3
T_LDS: equ 4
T_STS: equ 5
T_ADD: equ 6
T_LT: equ 7
T_JT: equ 8
T_OUT: equ 9
T_GOSUB: equ 10
T_RET: equ 11

main:   ld sp, 0xF000
        ld hl, (count)
        ld (left), hl

round:  ld hl, prog
        ld (ip), hl
        ld hl, outbuf
        ld (outp), hl
        ld hl, 0
        ld (vari), hl
        ld (vars), hl

; The dispatcher: fetch the next token, look up its handler, jump there.
next:   ld hl, (ip)
        ld a, (hl)
        inc hl
        ld (ip), hl
        add a, a
        ld e, a
        ld d, 0
        ld hl, table
        add hl, de
        ld e, (hl)
        inc hl
        ld d, (hl)
        ex de, hl
        jp (hl)

; The word operand after the token, in DE; IP moves past it.
operand: ld hl, (ip)
        ld e, (hl)
        inc hl
        ld d, (hl)
        inc hl
        ld (ip), hl
        ret

h_end:  ld hl, (left)
        dec hl
        ld (left), hl
        ld a, h
        or l
        jp nz, round
        jp done

h_lit:  call operand
        push de
        jp next

h_ldi:  ld hl, (vari)
        push hl
        jp next

h_sti:  pop hl
        ld (vari), hl
        jp next

h_lds:  ld hl, (vars)
        push hl
        jp next

h_sts:  pop hl
        ld (vars), hl
        jp next

h_add:  pop de
        pop hl
        add hl, de
        push hl
        jp next

; Pushes 1 when the second operand is below the top one, else 0.
h_lt:   pop de
        pop hl
        call cmp16
        ld hl, 0
        jp nc, h_lt1
        inc hl
h_lt1:  push hl
        jp next

; Carry set when HL < DE (unsigned), compared a byte at a time.
cmp16:  ld a, h
        cp d
        ret nz
        ld a, l
        cp e
        ret

; Jumps to the operand when the popped value is not zero.
h_jt:   call operand
        pop hl
        ld a, h
        or l
        jp z, next
        ex de, hl
        ld (ip), hl
        jp next

h_out:  pop hl
        ld a, l
        call putc
        jp next

; Stores A in the output buffer, a control character as a caret and a letter.
putc:   push hl
        push de
        ld hl, (outp)
        cp 0x20
        jp nc, putc1
        ld (hl), '^'
        inc hl
        add a, 0x40
putc1:  ld (hl), a
        inc hl
        ld (outp), hl
        pop de
        pop hl
        ret

; Calls the token subroutine at the operand; its return address on the stack.
h_gosub: call operand
        ld hl, (ip)
        push hl
        ex de, hl
        ld (ip), hl
        jp next

h_ret:  pop hl
        ld (ip), hl
        jp next

table:  dw h_end, h_lit, h_ldi, h_sti, h_lds, h_sts, h_add, h_lt, h_jt, h_out, h_gosub, h_ret

; I = 0: S = 0: REPEAT I = I + 1: GOSUB sum: OUT S: UNTIL NOT (I < 24)
prog:   db T_LIT
        dw 0
        db T_STI
loop:   db T_LDI, T_LIT
        dw 1
        db T_ADD, T_STI
        db T_GOSUB
        dw sum
        db T_LDS, T_OUT
        db T_LDI, T_LIT
        dw 24
        db T_LT, T_JT
        dw loop
        db T_END

; S = S + I
sum:    db T_LDS, T_LDI, T_ADD, T_STS, T_RET

left:   dw 0
ip:     dw 0
vari:   dw 0
vars:   dw 0
outp:   dw 0
outbuf: ds 64
