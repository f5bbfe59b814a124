; A minimal program: prints a greeting through BDOS function 9 and returns
; to the command processor with RET.
bdos:   equ 0005h

        org 0100h
        ld de,greeting
        ld c,9
        call bdos
        ret

greeting:
        db 'HALLO-AUS-COM',13,10,'$'
