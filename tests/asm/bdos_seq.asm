; Sequential and random access: make, 129 sequential writes, close, open,
; sequential reads to the end, set random record, random reads and writes
; and the sequential position they leave, a random write at record 65536,
; compute file size, stale Fcbs after close. Record n of SEQ.DAT holds the
; byte n AND 0FFh 128 times; record 130 holds 83h, 129 and 131 on are holes.
        org 100h

        ; open of a file that does not exist
        ld h,0a5h
        ld c,15
        ld de,nofcb
        call bdos
        call check_a
        db 0ffh, 01h
        ld a,l
        call check_a
        db 0ffh, 02h
        ld a,h
        call check_a
        db 00h, 03h          ; H = 0: HL holds the result

        ; make
        ld h,0a5h
        ld c,22
        ld de,fcb
        call bdos
        call check_a
        db 00h, 04h
        ld a,h
        call check_a
        db 00h, 05h

        ; 129 sequential writes
        xor a
        ld (recno),a
write_loop:
        ld hl,0080h
        ld b,128
        ld a,(recno)
        call fill
        ld c,21
        ld de,fcb
        call bdos
        call check_a
        db 00h, 06h
        ld a,(recno)
        inc a
        ld (recno),a
        cp 129
        jp nz,write_loop
        call check_mem
        dw fcb+12
        db 1, 07h            ; ex
        call check_mem
        dw fcb+32
        db 1, 08h            ; cr
        call check_mem
        dw fcb+15
        db 1, 09h            ; rc
        call check_mem
        dw fcb+14
        db 0, 0ah            ; s2
        call check_mem
        dw fcb+19
        db 0, 0bh            ; the map bytes are the program's

        ; close, and open again: 129 records
        ld c,16
        ld de,fcb
        call bdos
        call check_a
        db 00h, 0ch
        ld hl,fcb+12
        ld b,24
        ld a,55h
        call fill            ; the bookkeeping bytes are open's to set
        xor a
        ld (fcb+12),a        ; ex and cr are the program's: extent 0, record 0
        ld (fcb+32),a
        ld c,15
        ld de,fcb
        call bdos
        call check_a
        db 00h, 0dh
        call check_mem
        dw fcb+12
        db 0, 0eh            ; ex
        call check_mem
        dw fcb+32
        db 0, 0fh            ; cr
        call check_mem
        dw fcb+15
        db 128, 10h          ; rc
        call check_mem
        dw fcb+18
        db 55h, 11h          ; the map bytes are the program's
        call check_mem
        dw fcb+14
        db 0, 12h            ; s2 cleared
        call check_mem
        dw fcb+13
        db 55h, 13h          ; s1 untouched

        ; three reads, then set random record: 3
        xor a
        ld (recno),a
        call read_check
        call read_check
        call read_check
        ld c,36
        ld de,fcb
        call bdos
        call check_a
        db 00h, 14h
        call check_mem
        dw fcb+33
        db 3, 15h
        call check_mem
        dw fcb+34
        db 0, 16h
        call check_mem
        dw fcb+35
        db 0, 17h

        ; the other 126 records, then the end of the file
read_rest:
        call read_check
        ld a,(recno)
        cp 129
        jp nz,read_rest
        ld c,20
        ld de,fcb
        call bdos
        call check_a
        db 01h, 18h
        call check_mem
        dw fcb+32
        db 1, 19h            ; cr stays at the end
        ld c,36
        ld de,fcb
        call bdos
        call check_mem
        dw fcb+33
        db 129, 1ah

        ; random reads: 100, 128, and 129 is past the end. Each one moves
        ; the sequential position to its record, without advancing it: a
        ; sequential read then reads that record again.
        ld hl,100
        call set_random
        ld c,33
        ld de,fcb
        call bdos
        call check_a
        db 00h, 1bh
        call check_mem
        dw 0080h
        db 100, 1ch
        call check_mem
        dw 00ffh
        db 100, 1dh
        call check_mem
        dw fcb+12
        db 0, 50h            ; ex
        call check_mem
        dw fcb+32
        db 100, 51h          ; cr
        call check_mem
        dw fcb+15
        db 128, 52h          ; rc of extent 0
        ld a,100
        ld (recno),a
        call read_check      ; record 100 again
        call check_mem
        dw fcb+32
        db 101, 53h
        ld c,36
        ld de,fcb
        call bdos
        call check_mem
        dw fcb+33
        db 101, 54h
        ld hl,128
        call set_random
        ld c,33
        ld de,fcb
        call bdos
        call check_a
        db 00h, 1eh
        call check_mem
        dw 0080h
        db 128, 1fh
        ld hl,129
        call set_random
        ld c,33
        ld de,fcb
        call bdos
        call check_a
        db 01h, 20h
        call check_mem
        dw fcb+32
        db 1, 21h            ; at record 129 although nothing is there
        call check_mem
        dw fcb+12
        db 1, 22h
        call check_mem
        dw fcb+15
        db 1, 55h            ; rc = d3 of the last extent
        call check_mem
        dw fcb+19
        db 55h, 56h          ; the program's byte

        ; random write at record 130: the end moves; a sequential write
        ; after it rewrites record 130
        ld hl,0080h
        ld b,128
        ld a,82h
        call fill
        ld hl,130
        call set_random
        ld c,34
        ld de,fcb
        call bdos
        call check_a
        db 00h, 57h
        call check_mem
        dw fcb+32
        db 2, 58h            ; cr
        call check_mem
        dw fcb+14
        db 0, 59h            ; s2
        call check_mem
        dw fcb+15
        db 3, 5ah            ; rc
        ld hl,0080h
        ld b,128
        ld a,83h
        call fill
        ld c,21
        ld de,fcb
        call bdos
        call check_a
        db 00h, 5bh
        call check_mem
        dw fcb+32
        db 3, 5ch

        ; random write at record 65536 (r2 = 1), read it back
        ld hl,0080h
        ld b,128
        ld a,0abh
        call fill
        ld hl,0
        call set_random
        ld a,1
        ld (fcb+35),a
        ld h,0a5h
        ld c,34
        ld de,fcb
        call bdos
        call check_a
        db 00h, 23h
        ld a,h
        call check_a
        db 00h, 24h
        ld hl,0080h
        ld b,128
        xor a
        call fill
        ld c,33
        ld de,fcb
        call bdos
        call check_a
        db 00h, 25h
        call check_mem
        dw 0080h
        db 0abh, 26h

        ; record 65,536 is extent 512: module 16, extent 0; a sequential
        ; read reads it again
        call check_mem
        dw fcb+12
        db 0, 27h
        call check_mem
        dw fcb+14
        db 16, 28h
        ld hl,0080h
        ld b,128
        ld a,77h
        call fill
        ld c,20
        ld de,fcb
        call bdos
        call check_a
        db 00h, 5dh
        call check_mem
        dw 0080h
        db 0abh, 5eh

        ; compute file size: 65537 records
        ld hl,0ffffh
        call set_random
        ld a,0ffh
        ld (fcb+35),a
        ld c,35
        ld de,fcb
        call bdos
        call check_a
        db 00h, 29h
        call check_mem
        dw fcb+33
        db 01h, 2ah
        call check_mem
        dw fcb+34
        db 00h, 2bh
        call check_mem
        dw fcb+35
        db 01h, 2ch

        ; close; the Fcb is stale then for reading and writing
        ld c,16
        ld de,fcb
        call bdos
        call check_a
        db 00h, 2dh
        ld c,16              ; a second close: the file exists, no handle used
        ld de,fcb
        call bdos
        call check_a
        db 00h, 2eh
        ld c,20
        ld de,fcb
        call bdos
        call check_a
        db 0ffh, 2fh
        ld c,21
        ld de,fcb
        call bdos
        call check_a
        db 0ffh, 30h
        ld c,33
        ld de,fcb
        call bdos
        call check_a
        db 0ffh, 31h
        ld c,34
        ld de,fcb
        call bdos
        call check_a
        db 0ffh, 32h

        ; compute file size of a file that does not exist: random record kept
        ld hl,4321h
        ld (nofcb+33),hl
        ld c,35
        ld de,nofcb
        call bdos
        call check_a
        db 0ffh, 33h
        call check_mem16
        dw nofcb+33
        dw 4321h
        db 34h

        jp finish

; read_check: reads the next record, checks it holds (recno), counts.
read_check:
        ld hl,0080h
        ld b,128
        ld a,0eeh
        call fill
        ld c,20
        ld de,fcb
        call bdos
        call check_a
        db 00h, 40h
        ld a,(recno)
        ld b,a
        ld a,(0080h)
        cp b
        call nz,bad_record
        ld a,(00ffh)
        cp b
        call nz,bad_record
        ld a,b
        inc a
        ld (recno),a
        ret
bad_record:
        push bc
        ld c,41h
        ld b,a
        call fail_b
        pop bc
        ret

; set_random: r0, r1 = HL, r2 = 0
set_random:
        ld (fcb+33),hl
        xor a
        ld (fcb+35),a
        ret

recno:  db 0
fcb:    db 0
        db "SEQ     DAT"
        ds 24, 0
nofcb:  db 0
        db "NOFILE  DAT"
        ds 24, 0

        include "bdos_check.inc"
