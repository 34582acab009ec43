; A PIC17C756 copies the switches on port A to the LEDs on port B, over and over: a quick
; check that a board's inputs and outputs are wired. RC oscillator, so no crystal is needed.
; Built with gpasm: gpasm echo_756.asm
        list    p=17c756
        include <p17c756.inc>
        __CONFIG _RC_OSC & _WDT_OFF & _MC_MODE & _BODEN_OFF

        org     0x0000                  ; reset; interrupts stay off, as GLINTD is set
        goto    start
        org     0x0028                  ; past the interrupt vectors

start   movlb   0                       ; PORTA, DDRB and PORTB are in bank 0
        clrf    DDRB, F                 ; every pin of port B an output
copy    movfp   PORTA, WREG
        movwf   PORTB
        goto    copy

        end
