; The file benchmark's 8080 side: record by record through CALL 0005h on
; the Fcb at 005Ch, 32,768 records (4 MiB). The mode at 0040h:
;   0 make, write sequentially, close
;   1 open, read sequentially to the end, close
;   2 open, write at random records, close
;   3 open, read at random records, close
; Random records follow r = 5 r + 1 modulo 32,768, which visits each one.
        org 100h
bdos:   equ 0005h
fcb:    equ 005ch
mode:   equ 0040h
count:  equ 8000h

        ld a,(mode)
        or a
        ld c,15              ; open
        jp nz,start
        ld c,22              ; make
start:  ld de,fcb
        call bdos
        ld hl,0
        ld (rec),hl
        ld hl,count
loop:   push hl
        ld a,(mode)
        cp 2
        jp c,sequential
        ld hl,(rec)          ; next random record
        ld d,h
        ld e,l
        add hl,hl
        add hl,hl
        add hl,de
        inc hl
        ld a,h
        and 7fh
        ld h,a
        ld (rec),hl
        ld (fcb+33),hl
        xor a
        ld (fcb+35),a
        ld a,(mode)
        cp 2
        ld c,34              ; write random
        jp z,call_it
        ld c,33              ; read random
        jp call_it
sequential:
        or a
        ld c,21              ; write sequential
        jp z,call_it
        ld c,20              ; read sequential
call_it:
        ld de,fcb
        call bdos
        pop hl
        or a
        jp nz,failed
        dec hl
        ld a,h
        or l
        jp nz,loop
        ld c,16              ; close
        ld de,fcb
        call bdos
        jp 0
failed: ld (0041h),a         ; the result that stopped the run
        jp 0

rec:    dw 0
