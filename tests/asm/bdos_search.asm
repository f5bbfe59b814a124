; Search for first and next with question marks, the directory entry they
; write, and compute file size between them. The test makes ALPHA.TXT
; (20,000 bytes), BETA.TXT (empty), GAMMA.DAT (129 bytes) and RDONLY.DAT
; (read-only, 1 byte) on A:.
        org 100h
entry:  equ 3000h

        ld a,3               ; BSH 3, BLM 7, EXM 0 and DSM 256 (a map of
        ld (0ff5ch),a        ; words) in the parameter block
        ld a,7
        ld (0ff5dh),a
        xor a
        ld (0ff5eh),a
        ld hl,256
        ld (0ff5fh),hl
        ld c,26
        ld de,entry
        call bdos
        ld hl,entry
        ld b,128
        ld a,77h
        call fill

        ; every file: ALPHA first
        ld h,0a5h
        ld c,17
        ld de,all
        call bdos
        call check_a
        db 00h, 01h
        ld a,h
        call check_a
        db 00h, 02h          ; H = 0
        ld hl,expect_alpha
        call compare_entry
        db 03h
        call check_mem
        dw entry+36
        db 77h, 04h          ; the rest of the record buffer is left

        ld c,18
        call bdos
        call check_a
        db 00h, 05h
        ld hl,expect_beta
        call compare_entry
        db 06h

        ld c,18
        call bdos
        call check_a
        db 00h, 07h
        ld hl,expect_gamma
        call compare_entry
        db 08h

        ld c,18
        call bdos
        call check_a
        db 00h, 09h
        ld hl,expect_rdonly
        call compare_entry
        db 0ah

        ld h,0a5h
        ld c,18
        call bdos
        call check_a
        db 0ffh, 0bh
        ld a,h
        call check_a
        db 00h, 0ch
        ld c,18
        call bdos
        call check_a
        db 0ffh, 0dh

        ; compute file size between search first and next replaces the search
        ld c,17
        ld de,txt
        call bdos
        call check_a
        db 00h, 10h
        ld hl,expect_alpha
        call compare_entry
        db 11h
        ld c,35
        ld de,gamma
        call bdos
        call check_a
        db 00h, 12h
        call check_mem16
        dw gamma+33
        dw 2
        db 13h
        call check_mem
        dw gamma+35
        db 0, 14h
        ld c,18
        call bdos
        call check_a
        db 0ffh, 15h

        ; a pattern with a letter
        ld c,17
        ld de,bpat
        call bdos
        call check_a
        db 00h, 20h
        ld hl,expect_beta
        call compare_entry
        db 21h
        ld c,18
        call bdos
        call check_a
        db 0ffh, 22h

        ; nothing found
        ld c,17
        ld de,nopat
        call bdos
        call check_a
        db 0ffh, 23h

        ; compute file size: 20,000 bytes are 157 records; read-only counts
        ld c,35
        ld de,alpha
        call bdos
        call check_a
        db 00h, 24h
        call check_mem16
        dw alpha+33
        dw 157
        db 25h
        ld c,35
        ld de,rdonly
        call bdos
        call check_a
        db 00h, 26h
        call check_mem
        dw rdonly+33
        db 1, 27h

        jp finish

; compare_entry: HL = the 36 expected bytes; compares them with the entry
; at 3000h. The byte after the call is the check id; a mismatch reports the
; offset.
compare_entry:
        ex (sp),hl
        ld a,(hl)
        inc hl
        ex (sp),hl
        ld (cmp_id),a
        ld de,entry
        ld b,0
cmp_loop:
        ld a,(de)
        cp (hl)
        call nz,cmp_fail
        inc hl
        inc de
        inc b
        ld a,b
        cp 36
        jp nz,cmp_loop
        ret
cmp_fail:
        push bc
        ld a,(cmp_id)
        ld c,a
        call fail_b          ; B = the offset
        pop bc
        ret
cmp_id: db 0

all:    db 0
        db "???????????"
        ds 24, 0
txt:    db 0
        db "????????TXT"
        ds 24, 0
bpat:   db 0
        db "B??????????"
        ds 24, 0
nopat:  db 0
        db "NOPE???????"
        ds 24, 0
gamma:  db 0
        db "GAMMA   DAT"
        ds 24, 0
alpha:  db 0
        db "ALPHA   TXT"
        ds 24, 0
rdonly: db 0
        db "RDONLY  DAT"
        ds 24, 0

; R = 157: ex 1, rc 29; B = 20 blocks: 4 in the last extent
expect_alpha:
        db 0
        db "ALPHA   TXT"
        db 1, 0, 0, 29
        dw 0ffffh, 0ffffh, 0ffffh, 0ffffh, 0, 0, 0, 0
        db 0, 0, 0, 0
expect_beta:
        db 0
        db "BETA    TXT"
        db 0, 0, 0, 0
        dw 0, 0, 0, 0, 0, 0, 0, 0
        db 0, 0, 0, 0
expect_gamma:
        db 0
        db "GAMMA   DAT"
        db 0, 0, 0, 2
        dw 0ffffh, 0, 0, 0, 0, 0, 0, 0
        db 0, 0, 0, 0
expect_rdonly:
        db 0
        db "RDONLY  "
        db 0c4h              ; 'D' with the read-only bit
        db 'A', 'T'
        db 0, 0, 0, 1
        dw 0ffffh, 0, 0, 0, 0, 0, 0, 0
        db 0, 0, 0, 0

        include "bdos_check.inc"
