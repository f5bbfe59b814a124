; An endless loop for the break tests: HL and DE count in step, so the
; registers at a stop tell which instruction was next.
        org 0x100
loop:   inc hl
        inc de
        jp loop
