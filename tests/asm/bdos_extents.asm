; Counts the extents of the file named in the default Fcb the way linkers
; and overlay loaders walk a library: open at ex = 0, 1, 2, ... until open
; fails or the extent holds no record, reading the first record of each.
; Leaves the count at 0040h, the records summed at 0041h (word), and the
; first byte of each extent's first record from 0050h on.
        org 100h
fcb:    equ 005ch

        xor a
        ld (count),a
        ld hl,0
        ld (total),hl
next_extent:
        ld a,(count)
        ld (fcb+12),a        ; ex
        xor a
        ld (fcb+32),a        ; cr
        ld c,15
        ld de,fcb
        call bdos
        cp 0ffh
        jp z,done
        ld a,(fcb+15)        ; rc
        or a
        jp z,done
        ld e,a
        ld d,0
        ld hl,(total)
        add hl,de
        ld (total),hl
        ld c,20
        ld de,fcb
        call bdos
        call check_a
        db 00h, 01h
        ld a,(count)
        ld e,a
        ld d,0
        ld hl,0050h
        add hl,de
        ld a,(0080h)
        ld (hl),a
        ld a,(count)
        inc a
        ld (count),a
        cp 16
        jp nz,next_extent
done:
        ld a,(count)
        ld (0040h),a
        ld hl,(total)
        ld (0041h),hl
        jp finish

count:  db 0
total:  dw 0

        include "bdos_check.inc"
