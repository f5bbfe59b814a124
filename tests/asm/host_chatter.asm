; Writes "." to the console for ever with BDOS function 2.
        org 100h
loop:   ld c,2
        ld e,'.'
        call 5
        jp loop
