; Program memory with its corners filled, for reading back what etchor programmed.
; Assembled once per device: gpasm -p 17cNNN -D LAST_WORD=... -D CONFIG_WORD=...
        org     0x0000
start:  movlw   0x5A
        movwf   0x20
        nop
        goto    start

        org     0x0101          ; one word into its block of 8
        dw      0x1234, 0xFFFF, 0xABCD

        org     0x0F07          ; the last word of a block, alone
        dw      0x0001

        org     LAST_WORD       ; the last word of program memory
        dw      0x0000

        __config CONFIG_WORD
        end
