; Console polling for the benchmarks. The first letter of the argument
; (005Dh) picks what it does:
;   2   computes about 200 instructions between BDOS 11 status polls,
;       5,000,000 polls, then ends
;   3   computes about 2,000 instructions between polls, 500,000 polls
;   S   computes about 300 instructions between polls, 100,000 polls
;       (the system call count of a run, poll_syscalls.sh)
;   C   waits for keys with BDOS 11 in a tight loop (and reads them with
;       BDOS 1)
;   D   the same with BDOS 6, E = FFh
;   T   the same with the BIOS status and input entries
; The in-process benchmarks write the letter to 005Dh themselves, and may
; give the number of rounds of 65,536 polls in 0040h (0: as above).
        org 100h
bdos:   equ 0005h
const:  equ 0ff06h
conin:  equ 0ff09h
conout: equ 0ff0ch

        ld a,(005dh)
        cp '2'
        jp z,work200
        cp '3'
        jp z,work2000
        cp 'S'
        jp z,work300
        cp 'C'
        jp z,wait11
        cp 'D'
        jp z,wait6
        cp 'T'
        jp z,waitbios
        jp 0

; Between two polls: "iterations" rounds of 8 instructions over a buffer,
; and 16 instructions of the poll and the loop (the trap counts as one).
work200:
        ld hl,23                ; 23 x 8 + 16 = 200
        ld (iterations),hl
        ld a,76                 ; 76 x 65,536 = about 5,000,000 polls
        ld (outer),a
        jp rounds
work2000:
        ld hl,248               ; 248 x 8 + 16 = 2,000
        ld (iterations),hl
        ld a,8                  ; 8 x 65,536 = about 500,000 polls
        ld (outer),a
        jp rounds
work300:
        ld hl,36                ; 36 x 8 + 16 = 304
        ld (iterations),hl
        ld hl,50000             ; 2 x 50,000 polls
        ld (roundpolls),hl
        ld (polls),hl
        ld a,2
        ld (outer),a
rounds:
        ld a,(0040h)            ; a round count given in 0040h wins
        or a
        jp z,work
        ld (outer),a
work:
        ld hl,(iterations)
        ex de,hl
        ld hl,buffer
round:
        ld a,(hl)
        add a,e
        ld (hl),a
        inc l
        dec de
        ld a,d
        or e
        jp nz,round
        ld c,11
        call bdos
        or a
        jp nz,0                 ; a key ends it
        ld hl,(polls)
        dec hl
        ld (polls),hl
        ld a,h
        or l
        jp nz,work
        ld hl,(roundpolls)      ; 0: 65,536
        ld (polls),hl
        ld a,(outer)
        dec a
        ld (outer),a
        jp nz,work
        jp 0

; The waiting loops take the key, write "." and wait again; "q" ends them.
wait11:
        ld c,11
        call bdos
        or a
        jp z,wait11
        ld c,1
        call bdos
        call took
        jp wait11
wait6:
        ld c,6
        ld e,0ffh
        call bdos
        or a
        jp z,wait6
        call took
        jp wait6
waitbios:
        call const
        or a
        jp z,waitbios
        call conin
        call took
        jp waitbios
took:
        cp 'q'
        jp z,0
        ld c,'.'
        jp conout

iterations: dw 0
polls:      dw 0
roundpolls: dw 0
outer:      db 0
            ds 256 - ($ & 255)
buffer:     ds 256
