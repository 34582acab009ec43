; One lit LED walks along port B of a PIC17C752, a step about every 50 ms (4 MHz crystal).
; Built with gpasm: gpasm walk_752.asm
        list    p=17c752
        include <p17c752.inc>
        __CONFIG _XT_OSC & _WDT_OFF & _MC_MODE & _BODEN_ON

count_low   equ     0x20
count_high  equ     0x21

        org     0x0000                  ; reset; interrupts stay off, as GLINTD is set
        goto    start
        org     0x0028                  ; past the interrupt vectors

start   movlb   0                       ; DDRB and PORTB are in bank 0
        clrf    DDRB, F                 ; every pin an output
        movlw   0x01
        movwf   PORTB
step    call    pause
        rlncf   PORTB, F                ; bit 7 comes round to bit 0
        goto    step

pause   movlw   0x40
        movwf   count_high
        clrf    count_low, F
wait    decfsz  count_low, F            ; 64 x 256 turns of three cycles
        goto    wait
        decfsz  count_high, F
        goto    wait
        return

        end
