# The sizes in each Windows program's .ico: those Windows shows at 100 % to 250 % scaling (the small
# icon 16 to 40, the large 32 to 64, Explorer's largest 256).
set(TUNNEL_WINDOWS_ICON_SIZES 16 20 24 32 40 48 64 256)
