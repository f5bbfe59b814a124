; The printer, punch and reader entries with LIST, PUNCH and READER set:
; "BIOS LST" CR LF to the BIOS list entry and "BIOS PUN" to the punch
; entry, each call keeping every register; "+5" with BDOS 5 and "+4" with
; BDOS 4; then the reader's bytes through the BIOS reader entry are copied
; to the console up to the Ctrl-Z at the file's end, after which the BIOS
; entry and BDOS 3 keep returning Ctrl-Z.
        org 100h

list:   equ 0ff0fh
punch:  equ 0ff12h
reader: equ 0ff15h

        ld hl,text_list
        ld de,list
        call send_bios
        ld hl,text_punch
        ld de,punch
        call send_bios

        ld c,5
        ld e,'+'
        call bdos
        ld c,5
        ld e,'5'
        call bdos
        ld c,4
        ld e,'+'
        call bdos
        ld c,4
        ld e,'4'
        call bdos

        ; the reader up to its end, B = at most 250 bytes
        ld b,250
copy_reader:
        ld a,55h
        call reader
        cp 1ah
        jp z,reader_end
        ld e,a
        call print_char
        dec b
        jp nz,copy_reader
        ld a,b
        call check_a        ; the end never came
        db 0ffh, 01h
reader_end:
        ; and for ever after: three more through the BIOS, two through BDOS 3
        ld b,3
after_end:
        ld a,55h
        call reader
        call check_a
        db 1ah, 02h
        dec b
        jp nz,after_end
        ld c,3
        call bdos
        call check_a
        db 1ah, 03h
        ld c,3
        ld a,0
        call bdos
        call check_a
        db 1ah, 04h
        jp finish

; send_bios: the "$"-ended text at HL, byte by byte in C to the entry at DE;
; each call must keep A, B, C, DE and HL.
send_bios:
        ld a,(hl)
        cp '$'
        ret z
        push hl
        push de
        ex de,hl
        ld (target),hl
        ex de,hl
        ld c,a
        ld b,3ch
        ld a,5ah
        ld de,1234h
        ld hl,5678h
        call call_target
        call check_a
        db 5ah, 10h
        call check_hl
        dw 5678h
        db 11h
        ld a,b
        call check_a
        db 3ch, 12h
        ld a,d
        call check_a
        db 12h, 13h
        ld a,e
        call check_a
        db 34h, 14h
        pop de
        pop hl
        ld a,(hl)
        cp c
        call nz,fail_c
        inc hl
        jp send_bios

fail_c:
        ld b,c
        ld c,15h
        jp fail_b

call_target:
        push hl
        ld hl,(target)
        ex (sp),hl
        ret                  ; to the device entry, which returns to our caller

target:     dw 0
text_list:  db "BIOS LST", 0dh, 0ah, "$"
text_punch: db "BIOS PUN$"

        include "bdos_check.inc"
