; BIOS entries of the resident image and the trap escapes, through the
; jump table at 0FF00h. Run with ConsoleMask 0x7F. Keyboard script: poll-none,
; "q", then an extended key. Ends with SELDSK, which stops the machine.
        org 100h

const:  equ 0ff06h
conin:  equ 0ff09h
conout: equ 0ff0ch
list:   equ 0ff0fh
punch:  equ 0ff12h
reader: equ 0ff15h
seldsk: equ 0ff1bh
listst: equ 0ff2dh
extended: equ 0040h     ; the two bytes of the extended key, for the test

        ; the zero page the loader wrote
        call check_mem16
        dw 0001h
        dw 0ff03h
        db 01h
        call check_mem16
        dw 0006h
        dw 0fe00h
        db 02h

        ; CONOUT: C = 0xC1 is written as 0x41, C keeps the masked value
        ld c,0c1h
        call conout
        ld a,c
        call check_a
        db 41h, 03h

        ; LISTST: A = 0xFF without a trap
        xor a
        call listst
        call check_a
        db 0ffh, 04h

        ; LIST, PUNCH, READER: every register unchanged
        ld hl,devices
next_device:
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ld a,d
        or e
        jp z,devices_done
        push hl
        ex de,hl
        ld (target),hl
        ld a,5ah
        ld bc,3c42h
        ld de,1234h
        ld hl,5678h
        call call_target
        call check_a
        db 5ah, 05h
        call check_hl
        dw 5678h
        db 06h
        ld a,b
        call check_a
        db 3ch, 07h
        ld a,c
        call check_a
        db 42h, 08h
        ld a,d
        call check_a
        db 12h, 09h
        ld a,e
        call check_a
        db 34h, 0ah
        pop hl
        jp next_device
devices_done:

        ; CONST: no key; then "q" waiting, twice; CONIN takes it
        call const
        call check_a
        db 00h, 10h
        call const
        call check_a
        db 0ffh, 11h
        call const
        call check_a
        db 0ffh, 12h
        call conin
        call check_a
        db 'q', 13h

        ; an extended key: CONIN gives its lead byte, CONST then reports the
        ; scan code as waiting, CONIN gives it
        call conin
        ld (extended),a
        call const
        call check_a
        db 0ffh, 14h
        call conin
        ld (extended+1),a

        ; ED ED 01 with C = 1: nothing changes
        ld a,5ah
        ld bc,3c01h
        ld de,1234h
        ld hl,5678h
        db 0edh, 0edh, 01h
        call check_a
        db 5ah, 20h
        call check_hl
        dw 5678h
        db 21h
        ld a,e
        call check_a
        db 34h, 22h

        ; ED ED 01 with C = 0: sleep DE ms, HL = 0
        ld c,0
        ld de,20
        ld hl,5678h
        db 0edh, 0edh, 01h
        call check_hl
        dw 0000h
        db 23h

        ; ED ED 01 with C = 7: no meaning, nothing changes
        ld c,7
        ld hl,5678h
        db 0edh, 0edh, 01h
        call check_hl
        dw 5678h
        db 24h

        ; ED ED 0A: the bad-trap message, then the next instruction
        ld hl,1111h
        db 0edh, 0edh, 0ah
        ld hl,2222h
        call check_hl
        dw 2222h
        db 25h

        ; ED ED 07 .. 09 from any address
        ld a,77h
        db 0edh, 0edh, 09h
        call check_a
        db 77h, 26h

        ld de,msg_end
        call print
        call seldsk          ; stops at its HLT, 0FF50h
        jp 0

call_target:
        push hl
        ld hl,(target)
        ex (sp),hl
        ret                  ; to the device entry, which returns to our caller

devices:    dw list, punch, reader, 0
target:     dw 0

        include "bdos_check.inc"
