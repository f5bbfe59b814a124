; Names and handles: two Fcbs for one name, make of an open name, make of
; an existing file, rename of an open file, rename on drive B:, delete, set
; file attributes, names that are no file of their drive, and handles that
; no open or make gave. The test makes SHARE.DAT, KEEP.DAT, TRUNC.DAT,
; OLD.DAT, DEL.DAT, ATTR.DAT on A: and MOVE.DAT on B:.
        org 100h

        ; two Fcbs, A:SHARE.DAT and SHARE.DAT: one host file
        ld c,15
        ld de,fcba
        call bdos
        call check_a
        db 00h, 01h
        ld c,15
        ld de,fcbb
        call bdos
        call check_a
        db 00h, 02h
        ld hl,(fcba+16)
        ex de,hl
        ld hl,(fcbb+16)
        call same_de_hl
        db 03h
        ld c,22              ; make of the open name: closed, made anew
        ld de,fcbb
        call bdos
        call check_a
        db 00h, 04h
        ld c,20              ; the other Fcb's handle is gone with it
        ld de,fcba
        call bdos
        call check_a
        db 0ffh, 05h
        ld c,20              ; the new file is empty
        ld de,fcbb
        call bdos
        call check_a
        db 01h, 07h
        ld c,16              ; closing one closes the host file of both
        ld de,fcbb
        call bdos
        call check_a
        db 00h, 08h
        ld c,20
        ld de,fcba
        call bdos
        call check_a
        db 0ffh, 09h
        ld c,16              ; closing it again succeeds: the file exists
        ld de,fcba
        call bdos
        call check_a
        db 00h, 0ah

        ; make on B: of a name open on A: leaves A:'s file alone
        ld c,15
        ld de,fcbkeep
        call bdos
        call check_a
        db 00h, 10h
        ld c,22
        ld de,fcbkeep2
        call bdos
        call check_a
        db 00h, 11h
        ld c,16
        ld de,fcbkeep
        call bdos
        call check_a
        db 00h, 12h

        ; make of an existing file that is not open empties it
        ld c,22
        ld de,fcbtrunc
        call bdos
        call check_a
        db 00h, 13h
        ld c,16
        ld de,fcbtrunc
        call bdos
        call check_a
        db 00h, 14h

        ; rename of an open file: it is closed first, the Fcb is stale
        ld c,15
        ld de,fcbold
        call bdos
        call check_a
        db 00h, 20h
        ld h,0a5h
        ld c,23
        ld de,fcbren
        call bdos
        call check_a
        db 00h, 21h
        ld a,h
        call check_a
        db 00h, 22h          ; H = 0
        ld c,20
        ld de,fcbold
        call bdos
        call check_a
        db 0ffh, 23h
        ld c,16
        ld de,fcbold
        call bdos
        call check_a
        db 0ffh, 24h
        ld c,23              ; the old name is gone now
        ld de,fcbren
        call bdos
        call check_a
        db 0ffh, 25h

        ; rename on B: with a new name block of drive 0 stays on B:
        ld c,23
        ld de,fcbmove
        call bdos
        call check_a
        db 00h, 26h

        ; delete, twice
        ld h,0a5h
        ld c,19
        ld de,fcbdel
        call bdos
        call check_a
        db 00h, 30h
        ld a,h
        call check_a
        db 00h, 31h
        ld c,19
        ld de,fcbdel
        call bdos
        call check_a
        db 0ffh, 32h

        ; set file attributes: a read-only file opens for reading only (a
        ; write fails); without the bit it opens for writing again; at the
        ; end read-only and archive
        ld a,(fcbattr+9)
        or 80h
        ld (fcbattr+9),a
        ld h,0a5h
        ld c,30
        ld de,fcbattr
        call bdos
        call check_a
        db 00h, 40h
        ld a,h
        call check_a
        db 00h, 41h
        ld c,15
        ld de,fcbattr
        call bdos
        call check_a
        db 00h, 42h
        ld c,21
        ld de,fcbattr
        call bdos
        call check_a
        db 0ffh, 4ah
        ld c,16
        ld de,fcbattr
        call bdos
        call check_a
        db 00h, 4bh
        ld a,(fcbattr+9)
        and 7fh
        ld (fcbattr+9),a
        ld c,30
        ld de,fcbattr
        call bdos
        call check_a
        db 00h, 43h
        ld c,15
        ld de,fcbattr
        call bdos
        call check_a
        db 00h, 44h
        ld c,16
        ld de,fcbattr
        call bdos
        call check_a
        db 00h, 45h
        ld a,(fcbattr+9)
        or 80h
        ld (fcbattr+9),a
        ld a,(fcbattr+11)
        or 80h
        ld (fcbattr+11),a
        ld c,30
        ld de,fcbattr
        call bdos
        call check_a
        db 00h, 46h

        ; names that are no file of their drive
        ld hl,badnames
next_bad:
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ld a,d
        or e
        jp z,bad_done
        push hl
        push de
        ld c,22
        call bdos
        call check_a
        db 0ffh, 50h
        pop de
        push de
        ld c,15
        call bdos
        call check_a
        db 0ffh, 51h
        pop de
        push de
        ld c,19
        call bdos
        call check_a
        db 0ffh, 52h
        pop de
        push de
        ld c,17
        call bdos
        call check_a
        db 0ffh, 53h
        pop de
        push de
        ld c,30
        call bdos
        call check_a
        db 0ffh, 54h
        pop de
        ld c,35
        call bdos
        call check_a
        db 0ffh, 55h
        pop hl
        jp next_bad
bad_done:
        ld c,23              ; a new name with "/" in it
        ld de,fcbbadren
        call bdos
        call check_a
        db 0ffh, 56h

        ; handles that no open or make of this name gave
        ld c,15
        ld de,fcba
        call bdos
        call check_a
        db 00h, 60h
        ld hl,(fcba+16)
        ld (fcbforge+16),hl
        ld de,fcbforge
        call refused
        db 61h
        ld hl,0
        ld (fcbforge+16),hl
        ld de,fcbforge
        call refused
        db 62h
        ld hl,0ffffh
        ld (fcbforge+16),hl
        ld de,fcbforge
        call refused
        db 63h
        ld de,fcbnever       ; never opened, bytes 16 and 17 zero
        call refused
        db 64h
        ld hl,(fcba+16)      ; close uses no handle of another name, and
        ld (fcbforge+16),hl  ; OTHER.DAT does not exist
        ld c,16
        ld de,fcbforge
        call bdos
        call check_a
        db 0ffh, 67h
        ld c,16              ; SHARE.DAT exists: succeeds without a handle
        ld de,fcbnever
        call bdos
        call check_a
        db 00h, 68h
        ld c,20              ; the real Fcb still works: SHARE.DAT, empty now
        ld de,fcba
        call bdos
        call check_a
        db 01h, 65h
        ld c,16
        ld de,fcba
        call bdos
        call check_a
        db 00h, 66h

        jp finish

; refused: DE = Fcb; read, write, random read and random write all return
; 0FFh. The byte after the call is the check id.
refused:
        ex (sp),hl
        ld a,(hl)
        inc hl
        ex (sp),hl
        ld (refused_id),a
        ld hl,refused_fns
refused_next:
        ld a,(hl)
        or a
        ret z
        push hl
        push de
        ld c,a
        call bdos
        ld b,a
        ld a,(refused_id)
        ld c,a
        ld a,b
        cp 0ffh
        call nz,fail_b
        pop de
        pop hl
        inc hl
        jp refused_next
refused_fns: db 20, 21, 33, 34, 0
refused_id:  db 0

; same_de_hl: checks DE = HL; the byte after the call is the check id.
same_de_hl:
        ex (sp),hl
        ld c,(hl)
        inc hl
        ex (sp),hl
        ld a,l
        cp e
        ld b,e
        call nz,fail_b
        ld a,h
        cp d
        ld b,d
        call nz,fail_b
        ret

fcba:      db 1
           db "SHARE   DAT"
           ds 24, 0
fcbb:      db 0
           db "SHARE   DAT"
           ds 24, 0
fcbkeep:   db 0
           db "KEEP    DAT"
           ds 24, 0
fcbkeep2:  db 2
           db "KEEP    DAT"     ; another drive: the same open name
           ds 24, 0
fcbtrunc:  db 0
           db "TRUNC   DAT"
           ds 24, 0
fcbold:    db 0
           db "OLD     DAT"
           ds 24, 0
fcbren:    db 0
           db "OLD     DAT"
           ds 4, 0
           db 0
           db "NEW     DAT"
           ds 8, 0
fcbmove:   db 2
           db "MOVE    DAT"
           ds 4, 0
           db 0
           db "MOVED   DAT"
           ds 8, 0
fcbdel:    db 0
           db "DEL     DAT"
           ds 24, 0
fcbattr:   db 0
           db "ATTR    DAT"
           ds 24, 0
fcbforge:  db 0
           db "OTHER   DAT"
           ds 24, 0
fcbnever:  db 0
           db "SHARE   DAT"
           ds 24, 0
fcbbadren: db 0
           db "KEEP    DAT"
           ds 4, 0
           db 0, 2eh, 2eh, 2fh, 58h
           db "    DAT"
           ds 8, 0

badnames:  dw bad1, bad2, bad3, bad4, bad5, bad6, bad7, 0
bad1:      db 0
           db "A/B     DAT"
           ds 24, 0
bad2:      db 0
           db "..      DAT"
           ds 24, 0
bad3:      db 0
           db ".          "
           ds 24, 0
bad4:      db 27
           db "GOOD    DAT"
           ds 24, 0
bad5:      db 0
           db "        DAT"
           ds 24, 0
bad6:      db 0, 58h, 5ch, 59h
           db "     DAT"
           ds 24, 0
bad7:      db 0
           db "GOOD    D/T"
           ds 24, 0

        include "bdos_check.inc"
