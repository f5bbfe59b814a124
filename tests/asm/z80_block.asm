; The block instructions: LDIR spreading one byte over an overlapping
; range, LDDR moving a block up over itself, LDI and LDD single steps, CPIR
; finding a byte and CPDR running out, each leaving its registers in a
; result record. Ends at HALT; the test reads the results.
        org 100h

        ; LDIR with DE = HL + 1: the first byte of fill fills all 16
        ld hl, fill
        ld de, fill+1
        ld bc, 15
        ldir
        ld (r_ldir), hl
        ld (r_ldir+2), de
        ld (r_ldir+4), bc

        ; LDDR moves text[0..7] up by 3 (overlapping, from the top down)
        ld hl, text+7
        ld de, text+10
        ld bc, 8
        lddr
        ld (r_lddr), hl
        ld (r_lddr+2), de

        ; LDI and LDD: one byte each, P/V tells whether BC is left
        ld hl, text
        ld de, copy
        ld bc, 2
        ldi
        push af
        ldi
        push af
        pop hl
        ld (r_ldi+2), hl
        pop hl
        ld (r_ldi), hl

        ; CPIR finds "Z" in text; CPDR looks for "?" in vain
        ld hl, text
        ld bc, 20
        ld a, 'Z'
        cpir
        ld (r_cpir), hl
        ld (r_cpir+2), bc
        push af
        pop hl
        ld (r_cpir+4), hl
        ld hl, text+10
        ld bc, 11
        ld a, '?'
        cpdr
        ld (r_cpdr), hl
        ld (r_cpdr+2), bc
        push af
        pop hl
        ld (r_cpdr+4), hl
        halt

        ds 200h - $            ; the data from 0200h on
fill:   db 5Ah
        ds 15
        db 0EEh                 ; guard: LDIR stops before it
text:   db "ABCDEFGZ", 0, 0, 0
copy:   ds 2

        ds 280h - $            ; the results from 0280h on
r_ldir: ds 6
r_lddr: ds 4
r_ldi:  ds 4
r_cpir: ds 6
r_cpdr: ds 6
