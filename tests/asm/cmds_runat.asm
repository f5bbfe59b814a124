; Loaded and started by RUN at 8000h. Started at the load address it prints
; "RUN-LOAD", started three bytes further on "RUN-START"; then "SP-OK" when
; the stack pointer was FFFFh at entry, else "SP-BAD". Ends with a warm boot
; (the BDOS and the jump at 0000h are those of an earlier program load).
bdos:   equ 0005h

        org 8000h
        jp fromload             ; 8000h
        ld de,startmsg          ; 8003h
        jp report
fromload:
        ld de,loadmsg
report:
        ld hl,0
        add hl,sp               ; HL = SP at entry
        ld a,h
        and l
        ld (spflag),a           ; FFh only for SP = FFFFh
        ld c,9
        call bdos
        ld a,(spflag)
        cp 0ffh
        ld de,spgood
        jp z,say
        ld de,spbad
say:
        ld c,9
        call bdos
        jp 0

spflag: db 0
loadmsg:
        db 'RUN-LOAD $'
startmsg:
        db 'RUN-START $'
spgood: db 'SP-OK',13,10,'$'
spbad:  db 'SP-BAD',13,10,'$'
