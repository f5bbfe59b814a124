; Writes the byte 0E1h with BDOS function 2, then "|", and ends.
        org 100h

        ld c,2
        ld e,0e1h
        call 0005h
        ld c,2
        ld e,'|'
        call 0005h
        ret
