; Makes HELD.DAT, writes one record ("gehalten", CR LF, then Ctrl-Z fill)
; and stops at a HALT with the file still open.
        org 100h
        ld c,26
        ld de,record
        call 5
        ld c,22
        ld de,fcb
        call 5
        or a
        jp nz,failed
        ld c,21
        ld de,fcb
        call 5
        or a
        jp nz,failed
        halt
failed: ld c,9
        ld de,nomake
        call 5
        ld c,0
        call 5

nomake: db "kein Platz$"
fcb:    db 0
        db "HELD    DAT"
        ds 24
record: db "gehalten", 13, 10
        ds 118, 1ah
