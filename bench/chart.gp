# Draws bench/run's ratios to Lua 5.4 as bars, a group per program: Vorla's
# and each other interpreter's, on a log scale with the 1.0 line.
#   gnuplot -e "data='chart.dat'; out='chart.svg'" bench/chart.gp
# The data file has a header row (program, then one name per interpreter)
# and a row per program; NaN where an interpreter has no version.
set terminal svg size 1100,420 dynamic font "sans,11" background rgb "white"
set output out
set title "Time relative to Lua 5.4 (lower is faster)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set logscale y 2
set yrange [0.125:32]
set ytics ("1/8" 0.125, "1/4" 0.25, "1/2" 0.5, "1" 1, "2" 2, "4" 4, "8" 8, "16" 16, "32" 32)
set ylabel "ratio to lua5.4"
set xtics rotate by -35 nomirror
set key top left
set grid ytics
columns = system("head -n 1 " . data . " | wc -w")
set arrow from graph 0, first 1 to graph 1, first 1 nohead lw 2 lc rgb "black" front
plot for [c = 2:columns] data using c:xtic(1) title columnheader(c)
