; Turns every pin of port B over about five times a second (4 MHz crystal): the example
; program that etchor puts into a PIC17C766. Built with gpasm: gpasm blink.asm
        list    p=17c766
        include <p17c766.inc>
        __CONFIG _XT_OSC & _WDT_OFF & _MC_MODE & _BODEN_OFF

count_low   equ     0x20
count_high  equ     0x21

        org     0x0000
        goto    start
        org     0x0008                  ; INT pin
        retfie
        org     0x0010                  ; timer 0
        retfie
        org     0x0018                  ; T0CKI pin
        retfie
        org     0x0020                  ; peripherals
        retfie

start   movlb   0                       ; DDRB and PORTB are in bank 0
        clrf    DDRB, F                 ; every pin an output
        clrf    PORTB, F
toggle  comf    PORTB, F
        clrf    count_high, F
wait    decfsz  count_low, F            ; 256 x 256 turns of three cycles
        goto    wait
        decfsz  count_high, F
        goto    wait
        goto    toggle

        end
