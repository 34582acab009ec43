; A PIC17C762 shows a light pattern on port D, read step by step from a table in the last
; 16 words of its program memory, so programming it runs up to the device's last word.
; Built with gpasm: gpasm pattern_762.asm
        list    p=17c762
        include <p17c762.inc>
        errorlevel -302                 ; the banks are selected with movlb
        __CONFIG _LF_OSC & _WDT_OFF & _MC_MODE & _BODEN_OFF

TABLE       equ     0x1FF0              ; 16 words, each the pattern in its low byte
count       equ     0x20
steps       equ     0x21

        org     0x0000                  ; reset; interrupts stay off, as GLINTD is set
        goto    start
        org     0x0028                  ; past the interrupt vectors

start   movlb   1                       ; DDRD and PORTD are in bank 1
        clrf    DDRD, F
again   movlw   HIGH TABLE
        movwf   TBLPTRH
        movlw   LOW TABLE
        movwf   TBLPTRL
        tablrd  0, 1, WREG              ; loads the latch with the first word
        movlw   16
        movwf   steps
show    tlrd    0, WREG                 ; the low byte of the word in the latch
        movwf   PORTD
        tablrd  0, 1, WREG              ; and the next word into the latch
        clrf    count, F
wait    decfsz  count, F                ; a 32 kHz crystal: about a tenth of a second
        goto    wait
        decfsz  steps, F
        goto    show
        goto    again

        org     TABLE
        dw      0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF
        dw      0x00FE, 0x00FC, 0x00F8, 0x00F0, 0x00E0, 0x00C0, 0x0080, 0x0000

        end
