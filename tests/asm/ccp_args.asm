; Shows what the loader prepared: "D1=" drive of Fcb 1, "N1=" its 11 name
; bytes, the same for Fcb 2, "L=" the tail length as two hex digits, "T=" the
; tail up to its NUL, and "P=" the drive byte at 0050h, as digits '0'+n.
        org 100h

bdos:   equ 0005h

        ld hl,label1
        call print
        ld a,(005ch)
        call digit
        ld hl,label2
        call print
        ld hl,005dh
        ld b,11
        call bytes
        ld hl,label3
        call print
        ld a,(006ch)
        call digit
        ld hl,label4
        call print
        ld hl,006dh
        ld b,11
        call bytes
        ld hl,label5
        call print
        ld a,(0080h)
        call hex
        ld hl,label6
        call print
        ld hl,0081h
tail:   ld a,(hl)
        or a
        jp z,taildone
        call char
        inc hl
        jp tail
taildone:
        ld hl,label7
        call print
        ld a,(0050h)
        call digit
        ld hl,label8
        call print
        ret

; writes B bytes from HL
bytes:  ld a,(hl)
        call char
        inc hl
        dec b
        jp nz,bytes
        ret

; writes the NUL-terminated text at HL
print:  ld a,(hl)
        or a
        ret z
        call char
        inc hl
        jp print

digit:  add a,'0'
        jp char

hex:    push af
        rrca
        rrca
        rrca
        rrca
        call nibble
        pop af
nibble: and 0fh
        add a,'0'
        cp '9'+1
        jp c,char
        add a,'A'-'9'-1
; writes A with function 2, keeping HL and B
char:   push hl
        push bc
        ld e,a
        ld c,2
        call bdos
        pop bc
        pop hl
        ret

label1: db "[D1=", 0
label2: db " N1=", 0
label3: db " D2=", 0
label4: db " N2=", 0
label5: db " L=", 0
label6: db " T=", 0
label7: db " P=", 0
label8: db "]", 0
