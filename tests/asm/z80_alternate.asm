; The alternate register set: values parked with EXX and EX AF,AF' survive
; work on the main set and come back; the sums of both sets are stored.
; Ends at HALT; the test reads the results.
        org 100h

        ld bc, 1111h
        ld de, 2222h
        ld hl, 3333h
        ld a, 44h
        scf
        exx
        ex af, af'
        ld bc, 0A000h
        ld de, 0B000h
        ld hl, 0C000h
        ld a, 55h
        or a                    ; carry clear in the main AF
        add hl, de              ; C000 + B000 = 7000, carry
        ld (main_hl), hl
        exx
        ex af, af'
        ld (alt_bc), bc
        ld (alt_de), de
        adc hl, de              ; 3333 + 2222 + the carry set by SCF = 5556
        ld (alt_hl), hl
        ld (alt_a), a
        exx
        ld (back_bc), bc        ; the main set again: A000
        ex af, af'
        ld (main_a), a          ; 55
        halt

        ds 200h - $            ; the data from 0200h on
main_hl: dw 0
alt_bc: dw 0
alt_de: dw 0
alt_hl: dw 0
alt_a:  db 0
back_bc: dw 0
main_a: db 0
