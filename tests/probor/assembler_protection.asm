; Code protection as the assemblers' headers ask for it: _PMC_MODE leaves the reserved bits
; 8 to 13 set, so the word is 0x3FA2. Assembled by the test: gpasm assembler_protection.asm
        list    p=17c756
        include <p17c756.inc>
        __CONFIG _XT_OSC & _WDT_OFF & _PMC_MODE & _BODEN_OFF

        org     0x0000
start:  movlw   0x5A
        goto    start
        end
