; Timer 0 interrupts a PIC17C756A about 15 times a second: a 4 MHz external clock counts the
; 16-bit timer up once a microsecond. Each interrupt turns port C over; the main loop waits.
; Built with gpasm: gpasm timer_756a.asm
        list    p=17c756a
        include <p17c756a.inc>
        errorlevel -302                 ; the banks are selected with movlb
        __CONFIG _EC_OSC & _WDT_OFF & _MC_MODE & _BODEN_ON

        org     0x0000
        goto    start
        org     0x0008                  ; INT pin
        retfie
        org     0x0010                  ; timer 0: its flag clears as the vector is taken
        goto    tick
        org     0x0018                  ; T0CKI pin
        retfie
        org     0x0020                  ; peripherals
        retfie

start   movlb   1                       ; DDRC and PORTC are in bank 1
        clrf    DDRC, F
        clrf    PORTC, F
        clrf    T0STA, F                ; instruction clock, no prescaler
        clrf    TMR0L, F
        clrf    TMR0H, F
        bsf     INTSTA, T0IE
        bcf     CPUSTA, GLINTD          ; interrupts on
idle    goto    idle

tick    comf    PORTC, F                ; bank 1 is still selected
        retfie

        end
